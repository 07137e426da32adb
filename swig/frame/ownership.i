// Results that take or share their owner's object: the iterator operators
// that move ownership to their result, and views (non-owning results) that
// keep the object they were reached through alive.

// The iterator operators that move ownership to their result (__iadd__,
// __isub__) move it once the move succeeded, and only from an owning
// object; given a handle (the non-owning result of incr or decr) they
// return a handle again.
%typemap(in, noblock=1, fragment="vantrel_runtime") swig::SwigPyIterator *self (void *argp = 0, int res = 0, int own = 0) {
  res = SWIG_ConvertPtrAndOwn($input, &argp, $descriptor, %convertptr_flags, &own);
  if (!SWIG_IsOK(res)) {
    %argument_fail(res, "$type", $symname, $argnum);
  }
  $1 = %reinterpret_cast(argp, $ltype);
  if (int failure = vantrel::null_self_check(VANTREL_SELF_ENTRY(decltype($1), "$symname"), $1, $input)) {
    if (failure == vantrel::null_self_nullref) %argument_nullref("$type", $symname, $argnum);
    %argument_fail(SWIG_ValueError, "$type", $symname, $argnum);
  }
}
%typemap(ret, noblock=1, fragment="vantrel_views") swig::SwigPyIterator & {
  $result = vantrel::moved_result($result, swig_obj[0], argp1, own1);
}

// Views: a field getter (or any member function) that returns a non-owning
// object keeps the object it came from alive through "__swig_container".
%typemap(ret, noblock=1, fragment="vantrel_runtime", fragment="vantrel_no_args") SWIGTYPE * {
  vantrel::keep_owner($result, swig_obj[0]);
  if (!vantrel::watch_bridge("$symname", $1, swig_obj[0])) {
    Py_XDECREF($result);
    SWIG_fail;
  }
}
%typemap(ret) PyObject *, char *, const char * "";
