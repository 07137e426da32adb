// Classes held by shared pointers (sessions, interfaces): SWIG's
// std_shared_ptr.i, with %shared_ptr redefined so that the object itself
// is converted by SWIG's rules and then tested as in self.i.

// The object itself of a class held by shared pointers (sessions,
// interfaces): SWIG's conversion of the shared pointer, then the same test.
// Every call but delete_ holds its own share of the object until it
// returns.
%define %vantrel_shared_self(CONST, TYPE...)
%typemap(in, noblock=1, fragment="vantrel_runtime") CONST TYPE *self (void *argp = 0, int res = 0, SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< CONST TYPE > tempshared, SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< CONST TYPE > *smartarg = 0) {
  {
    int newmem = 0;
    res = SWIG_ConvertPtrAndOwn($input, &argp, $descriptor(SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< TYPE > *), %convertptr_flags, &newmem);
    if (!SWIG_IsOK(res)) {
      %argument_fail(res, "$type", $symname, $argnum);
    }
    if (newmem & SWIG_CAST_NEW_MEMORY) {
      tempshared = *%reinterpret_cast(argp, SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< TYPE > *);
      delete %reinterpret_cast(argp, SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< TYPE > *);
      $1 = %const_cast(tempshared.get(), $1_ltype);
    } else {
      smartarg = %reinterpret_cast(argp, SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< TYPE > *);
      // The call holds a share of its own: delete_ on another thread
      // releases only the proxy's.
      if constexpr (!vantrel::is_destructor("$symname")) {
        if (smartarg) tempshared = *smartarg;
      }
      $1 = %const_cast((smartarg ? smartarg->get() : 0), $1_ltype);
    }
  }
  if (int failure = vantrel::null_self_check(VANTREL_SELF_ENTRY(decltype($1), "$symname"), $1, $input)) {
    if (failure == vantrel::null_self_nullref) %argument_nullref("$type", $symname, $argnum);
    %argument_fail(SWIG_ValueError, "$type", $symname, $argnum);
  }
}
%enddef

// Every pointer object of such a class holds a heap shared pointer of its
// own (SWIG makes no views of them), so delete_ releases it whether the
// proxy owns it or not, and empties the proxy either way; an emptied proxy
// is None to every entry (to delete_ and disown_ too, where they refuse None).
%define %vantrel_shared_deletes_unowned(TYPE...)
%fragment("vantrel_runtime");
%header %{
namespace vantrel {
template <> struct deletes_unowned< TYPE > : std::true_type {};
template <> struct emptied_as_none< TYPE > : std::true_type {};
}
%}
%enddef

%include <std_shared_ptr.i>
// %shared_ptr as SWIG's, with the object itself converted as above.
#undef %shared_ptr
%define %shared_ptr(TYPE...)
%feature("smartptr", noblock=1) TYPE { SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< TYPE > }
SWIG_SHARED_PTR_TYPEMAPS(, TYPE)
SWIG_SHARED_PTR_TYPEMAPS(const, TYPE)
%vantrel_shared_self(, TYPE)
%vantrel_shared_self(const, TYPE)
%vantrel_shared_deletes_unowned(TYPE)
%enddef
