// Arguments other than the object itself: None as a setter's value, and
// the overload test of a record argument given a deleted proxy.

// None as the value of a record or sequence field setter.
%typemap(check, noblock=1, fragment="vantrel_runtime") SWIGTYPE * {
  if constexpr (vantrel::is_setter("$symname") && $argnum == 2) {
    if (!$1) {
      if (vantrel::is_frame_class<std::remove_pointer<decltype(arg1)>::type>()) %argument_fail(SWIG_ValueError, "$type", $symname, $argnum);
      else %argument_nullref("$type", $symname, $argnum);
    }
  }
}
%typemap(check) PyObject *, char *, const char * "";

// None as the value of the bool field NAME's setter, in the record that
// follows (the model's [[null_value(refuse)]]; %clear bool NAME ends it):
// ValueError with the argument text, as a bool has no null-reference text.
// Elsewhere None fails the bool conversion with its TypeError.
%define %vantrel_null_value_refused(NAME)
%typemap(in, noblock=1, fragment=SWIG_AsVal_frag(bool), fragment="vantrel_runtime") bool NAME (bool val, int ecode = 0) {
  if constexpr (vantrel::is_setter("$symname")) {
    if ($input == Py_None) %argument_fail(SWIG_ValueError, "$ltype", $symname, $argnum);
  }
  ecode = SWIG_AsVal_bool($input, &val);
  if (!SWIG_IsOK(ecode)) {
    %argument_fail(ecode, "$ltype", $symname, $argnum);
  }
  $1 = %static_cast(val, $ltype);
}
%enddef

// The overload test of a record argument, or of a sequence argument that
// takes only its own class: SWIG's, where a deleted proxy passes (and its
// conversion then refuses it with the null-reference text). Between
// %vantrel_emptied_arguments_as_none and %vantrel_emptied_arguments_null_reference
// (the model's emptied_arguments option) it fails, as None does.
%typemap(typecheck) const vantrel_swig_reference & = const SWIGTYPE &;
%define %vantrel_emptied_arguments_as_none
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1, fragment="vantrel_runtime") const SWIGTYPE & {
  int res = SWIG_ConvertPtr($input, 0, $descriptor, SWIG_POINTER_NO_NULL);
  $1 = SWIG_CheckState(res) && !vantrel::holds_nothing($input);
}
%enddef
%define %vantrel_emptied_arguments_null_reference
%typemap(typecheck) const SWIGTYPE & = const vantrel_swig_reference &;
%enddef
