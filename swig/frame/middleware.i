// The middleware: actor records, sessions, the session factory, service
// names and the callback base.
%{
#include <sstream>
// The whole library in the unit with the module init, whose include order
// fixes the load order of the library's statics; the other units include
// the headers of their own modules.
#ifdef VANTREL_WRAP_MAIN
#include "vantrel/all.h"
#endif
#include "quarnix/actors/ActorInfo.h"
#include "quarnix/actors/CallbackInfo.h"
#include "quarnix/actors/Session.h"
#include "quarnix/actors/SessionFactory.h"
#include "quarnix/actors/ServiceName.h"
#include "quarnix/utils/Callback.h"
%}

%shared_ptr(quarnix::actors::Session)
%shared_ptr(quarnix::actors::MonitorSession)

%rename(quarnix_actors_ActorInfo) quarnix::actors::ActorInfo;
%rename(quarnix_actors_CallbackInfo) quarnix::actors::CallbackInfo;
%rename(quarnix_actors_Session) quarnix::actors::Session;
%rename(quarnix_actors_MonitorSession) quarnix::actors::MonitorSession;
%rename(quarnix_actors_SessionFactory) quarnix::actors::SessionFactory;
%ignore quarnix::actors::ActorInfo::operator<;
%ignore quarnix::actors::operator<<;

%define VANTREL_REPR(TYPE)
%extend TYPE {
    std::string __repr__() const {
        std::ostringstream os;
        os << *$self;
        return os.str();
    }
}
%enddef

%include "quarnix/actors/ActorInfo.h"
VANTREL_REPR(quarnix::actors::ActorInfo)

// The first record sequence: it also creates "__swig_container", which must
// come before the library version constants.
%template(std_vector_quarnix_actors_ActorInfo) std::vector<quarnix::actors::ActorInfo>;
%include "frame/library_version.h"

%include "quarnix/actors/CallbackInfo.h"
VANTREL_REPR(quarnix::actors::CallbackInfo)

%include "quarnix/actors/Session.h"

// The factory is one process-wide object: Python never owns or deletes it.
%nodefaultctor quarnix::actors::SessionFactory;
%extend quarnix::actors::SessionFactory {
    ~SessionFactory() {}
}
%ignore quarnix::actors::SessionFactory::~SessionFactory;
%include "quarnix/actors/SessionFactory.h"

%include "quarnix/actors/ServiceName.h"
%include "quarnix/utils/Callback.h"

%template(std_set_string) std::set<std::string>;
%template(std_set_quarnix_actors_ActorInfo) std::set<quarnix::actors::ActorInfo>;
%template(std_map_k_string_v_vector_string) std::map<std::string, std::vector<std::string> >;
