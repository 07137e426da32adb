// The top interface of the module: the frame, then the interface modules.
%module(directors="1") vantrelpython

%include "frame/conventions.i"
%include "frame/views.i"
%include "frame/pointer_objects.i"
%include "frame/containers.i"
%include "frame/middleware.i"
%include "frame/handlers.i"

// Generated: the 54 version variables, then the interface modules.
%include "versions.i"
%include "modules.i"
