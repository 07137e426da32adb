// Exceptions: library failures raise RuntimeError with their text; the
// catch code every entry shares, and the variant that lets a handler's own
// Python error pass through.

%include <exception.i>

// Library failures become RuntimeError with their text. The handler code is
// shared; the container entries put their own catches inside $action.
%define %vantrel_standard_catch
catch (...) {
  vantrel::raise_current_exception();
  SWIG_fail;
}
%enddef

// Before the call: an item view among the arguments that Python code run by
// a later argument's conversion took the storage of (a sequence grown,
// emptied or replaced) fails the call as a dead view fails its conversion.
%define %vantrel_arguments_stand
if (!vantrel::call_scope::arguments_stand()) {
  SWIG_exception_fail(SWIG_ValueError, "in method '$symname', an argument's storage changed while a later argument was converted");
}
%enddef

%define %vantrel_standard_exception
%exception {
  %vantrel_arguments_stand
  try {
    $action
  } %vantrel_standard_catch
}
%enddef

// For declarations whose handler's own Python error passes through (the
// interface operations of the modules whose handler errors pass through): a failed handler
// call leaves its Python error set, which is raised as it is.
%define %vantrel_director_exception
%exception {
  %vantrel_arguments_stand
  try {
    $action
  } catch (Swig::DirectorException &) {
    SWIG_fail;
  } %vantrel_standard_catch
}
%enddef

%vantrel_standard_exception
// Record field getters and setters too: a failed copy raises.
%allowexception;
