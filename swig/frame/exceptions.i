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

%define %vantrel_standard_exception
%exception {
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
