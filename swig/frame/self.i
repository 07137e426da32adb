// The object itself: its conversion, its test for None or a deleted
// object, and delete_ and disown_, by the rules of vantrel_runtime
// (helpers.i) and of the traits the modules specialise. Also the frame
// classes outside the containers, which refuse None with the plain
// argument text.

// The object itself.
//
// Converted without giving up ownership; delete_<Class> gives it up in the
// check below, and only when the object owns its native object (or is an
// endpoint: release_for_delete), and not while a call of the thread that has
// not returned holds it.
//
// None as the object, or an object that converts to a null pointer, is
// refused in the conversion (null_self_check), so that it is reported before
// any later argument is converted.
%typemap(in, noblock=1, fragment="vantrel_runtime") SWIGTYPE *self (void *argp = 0, int res = 0) {
  res = SWIG_ConvertPtr($input, &argp, $descriptor, %convertptr_flags);
  if (!SWIG_IsOK(res)) {
    %argument_fail(res, "$type", $symname, $argnum);
  }
  $1 = %reinterpret_cast(argp, $ltype);
  if (int failure = vantrel::null_self_check(VANTREL_SELF_ENTRY(decltype($1), "$symname"), $1, $input)) {
    if (failure == vantrel::null_self_nullref) %argument_nullref("$type", $symname, $argnum);
    %argument_fail(SWIG_ValueError, "$type", $symname, $argnum);
  }
  if constexpr (!vantrel::is_destructor("$symname")) vantrel::hold_for_call($1);
}

// What is left for the object once every argument converted: the null test
// that null_self_check deferred, a handler whose Python object went away,
// disown_<Class>, and delete_<Class>.
%typemap(check, noblock=1, fragment="vantrel_runtime") SWIGTYPE *self {
  if constexpr (vantrel::null_self_deferred<decltype($1)>(vantrel::self_entry_of<decltype($1)>("$symname"))) {
    if (!$1) %argument_nullref("$type", $symname, $argnum);
  }
  if (vantrel::bridge_gone("$symname", $1)) SWIG_exception_fail(SWIG_RuntimeError, vantrel::kHandlerGone);
  vantrel::disown_with_lock("$symname", $1);
  if constexpr (vantrel::is_destructor("$symname")) {
    const int released = vantrel::release_for_delete<std::remove_pointer<decltype($1)>::type>(swig_obj[0], argp$argnum);
    if (released < 0) SWIG_fail;
    if (!released) $1 = 0;
    else vantrel::await_calls_on($1);
  }
}

// An endpoint moved from (Service(other)): its proxy was emptied by the
// conversion, and the move waits for the calls in flight on it.
%typemap(check, noblock=1, fragment="vantrel_views") SWIGTYPE && {
  vantrel::await_calls_on($1);
}

// The frame classes outside the containers.
%fragment("vantrel_runtime");
%wrapper %{
extern "C++" {
namespace vantrel {
template <> struct frame_class<swig::SwigPyIterator> : std::true_type {};
template <> struct frame_class<quarnix::actors::ActorInfo> : std::true_type {};
template <> struct frame_class<quarnix::actors::ActorConfiguration> : std::true_type {};
template <> struct frame_class<quarnix::actors::CallbackInfo> : std::true_type {};
template <> struct frame_class<quarnix::actors::Session> : std::true_type {};
template <> struct frame_class<quarnix::actors::MonitorSession> : std::true_type {};
template <> struct frame_class<quarnix::actors::SessionFactory> : std::true_type {};
template <> struct frame_class<quarnix::utils::callback::Base> : std::true_type {};
}
}
%}
