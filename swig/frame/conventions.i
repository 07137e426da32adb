// Module-wide wrapper conventions: standard library support, exception
// mapping, the object itself and None, destruction, views, names.

// Overload texts and docstrings name slice parameters SWIGPY_SLICEOBJECT.
%begin %{
#define SWIGPY_SLICEOBJECT PySliceObject
%}
#define PySliceObject SWIGPY_SLICEOBJECT

// ---------------------------------------------------------------------------
// Shared helpers of the typemaps below: one copy of the code, called from
// every wrapper.
%fragment("vantrel_runtime", "header") %{
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantrel {

// Classes of the frame (containers, iterators, middleware records and
// sessions) report None as the object itself with the plain argument text;
// records, interfaces and endpoints with the null-reference text.
template <class T> struct frame_class : std::false_type {};
template <class T, class A> struct frame_class<std::vector<T, A> > : std::true_type {};
template <class K, class C, class A> struct frame_class<std::set<K, C, A> > : std::true_type {};
template <class K, class V, class C, class A> struct frame_class<std::map<K, V, C, A> > : std::true_type {};

template <class T> constexpr bool is_frame_class() {
  return frame_class<typename std::remove_cv<T>::type>::value;
}

// How a class meets None as the object itself (the model's null_self
// option): record setters store nothing and delete_ does nothing; every
// entry but delete_ refuses it; every entry refuses it with the
// null-reference text. The generated modules specialise null_self.
enum null_self_rule { null_store_nothing, null_refuse, null_refuse_all };
template <class T> struct null_self : std::integral_constant<null_self_rule, null_store_nothing> {};

template <class T> constexpr null_self_rule null_self_of() {
  return null_self<typename std::remove_cv<T>::type>::value;
}

// The rule of one record setter where it differs from its class's (the
// model's [[null_self(...)]] field attribute), by the setter's name; -1 for
// the class's rule.
template <class T> constexpr int null_self_setter(std::string_view) { return -1; }

// Records whose deleted proxies (a pointer object that holds no pointer)
// count as None as the object itself (the model's emptied_self option).
template <class T> struct emptied_as_none : std::false_type {};

// Records whose comparisons test the object itself for None once rhs is
// converted and is not None (the model's null_compare option).
template <class T> struct null_compare_rhs_first : std::false_type {};

// Sequences whose get_allocator given None returns a default allocator (the
// model's null_allocator option).
template <class T> struct null_allocator : std::false_type {};

template <class T> constexpr bool null_allocator_of() {
  return null_allocator<typename std::remove_cv<T>::type>::value;
}

// Sequences that refuse None as the object itself with the null-reference
// text (the model's null_sequence option) rather than the plain one.
template <class T> struct null_sequence : std::false_type {};

template <class T> constexpr bool null_sequence_of() {
  return null_sequence<typename std::remove_cv<T>::type>::value;
}

// Sequences whose insert and erase refuse a reverse iterator or another
// class's iterator as the position with the position argument's TypeError
// rather than the overload TypeError (the model's other_iterator attribute).
template <class T> struct other_iterator_argument_error : std::false_type {};

// The sequence get_allocator reads: None stands for an empty one (which has
// the default allocator) where null_allocator says so.
template <class T> T *allocator_self(T *self) {
  if constexpr (null_allocator_of<T>()) {
    static typename std::remove_cv<T>::type none;
    if (!self) return &none;
  }
  return self;
}

// The IndexError text of front and back (pop false) or pop_back (pop true)
// on an empty sequence (the model's empty_access option: index_error for
// the first trait, pop_error, pop_back only, for the second).
template <class T> struct empty_index_error : std::false_type {};
template <class T> struct empty_pop_error : std::false_type {};

template <class T> constexpr const char *empty_text(const T *, bool pop) {
  using U = typename std::remove_cv<T>::type;
  if (empty_index_error<U>::value) return pop ? "pop from empty container" : "index out of range";
  return pop && empty_pop_error<U>::value ? "pop from empty container" : "container is empty";
}

// get_allocator's result where the model's allocator option says owned: a
// pointer object without a Python class whose release frees the allocator,
// silently (others have no destructor and print the runtime's leak line).
template <class A> struct owned_allocator {
  static PyObject *destroy(PyObject *, PyObject *obj) {
    SwigPyObject *sobj = (SwigPyObject *)obj;
    delete static_cast<A *>(sobj->ptr);
    sobj->ptr = 0;
    Py_RETURN_NONE;
  }

  static PyObject *object(const A &alloc, swig_type_info *ty) {
    static PyMethodDef def = {"destroy_allocator", (PyCFunction)destroy, METH_O, 0};
    static SwigPyClientData data = {0, 0, 0, 0, 0, 0, 0};
    if (!data.destroy && !(data.destroy = PyCFunction_New(&def, 0))) return 0;
    if (!ty->clientdata) ty->clientdata = &data;
    return SWIG_NewPointerObj(new A(alloc), ty, SWIG_POINTER_OWN | SWIG_POINTER_NOSHADOW);
  }
};

template <size_t N, size_t M>
constexpr bool starts_with(const char (&s)[N], const char (&p)[M]) {
  if (M > N) return false;
  for (size_t i = 0; i + 1 < M; ++i) if (s[i] != p[i]) return false;
  return true;
}

template <size_t N, size_t M>
constexpr bool ends_with(const char (&s)[N], const char (&p)[M]) {
  if (M > N) return false;
  for (size_t i = 0; i + 1 < M; ++i) if (s[N - M + i] != p[i]) return false;
  return true;
}

template <size_t N> constexpr bool is_destructor(const char (&name)[N]) {
  return starts_with(name, "delete_");
}

// Functions that take None as the object itself and do nothing with it.
template <size_t N> constexpr bool accepts_null_self(const char (&name)[N]) {
  return starts_with(name, "delete_") || starts_with(name, "disown_");
}

template <size_t N> constexpr bool is_setter(const char (&name)[N]) {
  return ends_with(name, "_set");
}

template <size_t N> constexpr bool is_insert(const char (&name)[N]) {
  return ends_with(name, "_insert");
}

template <size_t N> constexpr bool is_comparison(const char (&name)[N]) {
  return ends_with(name, "_OperatorEqual") || ends_with(name, "_OperatorNotEqual");
}

// The object itself when it is None or a null pointer (a deleted object, a
// dead view), in an entry of a class T: passed, or refused with the plain
// argument text or the null-reference text. Frame classes give the plain
// text, the others the null-reference text; delete_ and disown_ take it;
// record setters take None and store nothing unless null_self (or the
// setter's own rule) says otherwise, and take a deleted proxy so too where
// emptied_as_none says so; a null_compare_rhs_first comparison leaves the
// test to null_self_deferred. get_allocator of a null_allocator class reads
// an empty one. The entry's kind comes from its name and class
// (self_entry_of), so that the test is compiled once per class rather than
// once per entry.
enum null_self_failure { null_self_passed, null_self_plain, null_self_nullref };
enum self_entry {
  entry_takes_null = 1, entry_setter = 2, entry_get_allocator = 4, entry_comparison = 8,
  entry_setter_refuses = 16, entry_setter_stores_nothing = 32
};

// P is the type of the converted object (a pointer to the class).
template <class P, size_t N> constexpr int self_entry_of(const char (&name)[N]) {
  using T = typename std::remove_cv<typename std::remove_pointer<P>::type>::type;
  const int setter = null_self_setter<T>(std::string_view(name, N - 1));
  return (accepts_null_self(name) ? entry_takes_null : 0) | (is_setter(name) ? entry_setter : 0) |
         (ends_with(name, "_get_allocator") ? entry_get_allocator : 0) |
         (is_comparison(name) ? entry_comparison : 0) |
         (setter == null_refuse ? entry_setter_refuses : 0) |
         (setter == null_store_nothing ? entry_setter_stores_nothing : 0);
}
// The entry kind as a constant of the wrapper, never worked out per call.
#define VANTREL_SELF_ENTRY(P, NAME) (std::integral_constant<int, vantrel::self_entry_of<P>(NAME)>::value)

// A proxy whose pointer object holds no pointer: its object was deleted (or,
// for a handler's record argument, its call ended). A dead view keeps its
// pointer and is no such proxy.
SWIGINTERN bool holds_nothing(PyObject *obj) {
  SwigPyObject *s = obj == Py_None ? 0 : SWIG_Python_GetSwigThis(obj);
  return s && !s->ptr;
}

template <class T>
SWIGINTERN null_self_failure null_self_check(int entry, T *&self, PyObject *obj) {
  constexpr null_self_rule rule = null_self_of<T>();
  if constexpr (rule != null_refuse_all && is_frame_class<T>()) {
    if (entry & entry_get_allocator) self = allocator_self(self);
  }
  if (self) return null_self_passed;
  if constexpr (rule == null_refuse_all) return null_self_nullref;
  if (entry & entry_takes_null) return null_self_passed;
  if constexpr (is_frame_class<T>()) return null_sequence_of<T>() ? null_self_nullref : null_self_plain;
  if constexpr (null_compare_rhs_first<typename std::remove_cv<T>::type>::value) {
    if (entry & entry_comparison) return null_self_passed;
  }
  if (entry & entry_setter) {
    const bool stores_nothing = (entry & entry_setter_stores_nothing) ||
                                (rule != null_refuse && !(entry & entry_setter_refuses));
    if (stores_nothing && (obj == Py_None || (emptied_as_none<typename std::remove_cv<T>::type>::value &&
                                              holds_nothing(obj)))) {
      return null_self_passed;
    }
  }
  return null_self_nullref;
}

// The object itself of an entry whose null test null_self_check left for
// later: a comparison of a null_compare_rhs_first class, tested once rhs is.
template <class P> constexpr bool null_self_deferred(int entry) {
  using T = typename std::remove_cv<typename std::remove_pointer<P>::type>::type;
  return null_compare_rhs_first<T>::value && (entry & entry_comparison) && null_self_of<T>() != null_refuse_all &&
         !is_frame_class<T>();
}

// The pointer object of obj that holds ptr (normally the first of its chain).
SWIGINTERN SwigPyObject *pointer_object_of(PyObject *obj, void *ptr) {
  SwigPyObject *first = SWIG_Python_GetSwigThis(obj);
  for (SwigPyObject *s = first; s; s = (SwigPyObject *)s->next) {
    if (s->ptr == ptr) return s;
  }
  return 0;
}

// Called by delete_<Class> once the object is converted. An owned object
// gives up its native object, which the caller then destroys, and keeps a
// null pointer, so that later use raises ValueError instead of touching
// freed memory. An object that owns nothing (a view, a library-owned
// object) destroys nothing: returns false.
SWIGINTERN bool release_for_delete(PyObject *obj, void *ptr) {
  if (!ptr) return false;
  SwigPyObject *s = pointer_object_of(obj, ptr);
  if (!s || !(s->own & SWIG_POINTER_OWN)) return false;
  s->own = 0;
  s->ptr = 0;
  return true;
}

// A view (a pointer object that owns nothing) returned by a member function
// keeps the object it was reached through alive, as item views keep their
// container.
SWIGINTERN void keep_owner(PyObject *result, PyObject *owner) {
  if (!result || !owner || owner == Py_None) return;
  SwigPyObject *s = SWIG_Python_GetSwigThis(result);
  if (!s || (s->own & SWIG_POINTER_OWN)) return;
  if (SwigPyObject_Check(result)) return;  // a bare pointer object has no attributes
  static PyObject *attr = PyUnicode_InternFromString("__swig_container");
  if (!attr || PyObject_SetAttr(result, attr, owner) < 0) PyErr_Clear();
}

// The result of a moving operator: the owner gives up its ownership to it;
// called on a handle, the result is a handle too, keeping the owner alive.
SWIGINTERN void moved_result(PyObject *result, PyObject *from, void *ptr, int own) {
  SwigPyObject *s = result ? SWIG_Python_GetSwigThis(result) : 0;
  if (!s) return;
  if (own & SWIG_POINTER_OWN) {
    if (SwigPyObject *f = pointer_object_of(from, ptr)) f->own = 0;
  } else {
    s->own = 0;
    keep_owner(result, from);
  }
}

// Raises the exception being handled as a Python exception.
SWIGINTERN void raise_current_exception() {
  try {
    throw;
  } catch (const std::invalid_argument &e) {
    SWIG_Python_SetErrorMsg(PyExc_RuntimeError, e.what());
  } catch (const std::logic_error &e) {
    SWIG_Python_SetErrorMsg(PyExc_RuntimeError, e.what());
  } catch (const std::runtime_error &e) {
    SWIG_Python_SetErrorMsg(PyExc_RuntimeError, e.what());
  } catch (...) {
    SWIG_Python_SetErrorMsg(PyExc_RuntimeError, "Unknown exception");
  }
}

// The fail path of OperatorEqual/OperatorNotEqual and of the iterator
// operators: a TypeError (wrong count, another class) gives NotImplemented,
// any other error is raised.
SWIGINTERN PyObject *not_implemented_or_raise() {
  if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_TypeError)) return NULL;
  PyErr_Clear();
  Py_INCREF(Py_NotImplemented);
  return Py_NotImplemented;
}

}  // namespace vantrel
%}

// Functions without arguments have no swig_obj of their own: the typemaps
// that look at argument 1 then see this empty one.
%fragment("vantrel_no_args", "header") %{
SWIGINTERN PyObject *const swig_obj[1] = { 0 };
%}

// ---------------------------------------------------------------------------
// The object itself.
//
// Converted without giving up ownership; delete_<Class> gives it up in the
// check below, and only when the object owns its native object.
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
}

// The object itself of a class held by shared pointers (sessions,
// interfaces): SWIG's conversion of the shared pointer, then the same test.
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
      $1 = %const_cast((smartarg ? smartarg->get() : 0), $1_ltype);
    }
  }
  if (int failure = vantrel::null_self_check(VANTREL_SELF_ENTRY(decltype($1), "$symname"), $1, $input)) {
    if (failure == vantrel::null_self_nullref) %argument_nullref("$type", $symname, $argnum);
    %argument_fail(SWIG_ValueError, "$type", $symname, $argnum);
  }
}
%enddef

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
%typemap(ret, noblock=1, fragment="vantrel_runtime") swig::SwigPyIterator & {
  vantrel::moved_result($result, swig_obj[0], argp1, own1);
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
    if (!vantrel::release_for_delete(swig_obj[0], argp$argnum)) $1 = 0;
  }
}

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

// ---------------------------------------------------------------------------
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

// String results: a new str of any length, decoded as UTF-8 with
// surrogateescape (never a pointer into a temporary string).
%fragment("SWIG_From_std_string", "header") %{
SWIGINTERNINLINE PyObject *SWIG_From_std_string(const std::string &s) {
  return PyUnicode_DecodeUTF8(s.data(), (Py_ssize_t)s.size(), "surrogateescape");
}
%}

// String arguments: a str as its UTF-8 bytes (a str without UTF-8 form is
// the wrong kind, and leaves no error pending), or a pointer object of the
// char * or std::string * type.
%fragment("SWIG_AsPtr_std_string", "header", fragment="SWIG_AsCharPtrAndSize") %{
SWIGINTERN int SWIG_AsPtr_std_string(PyObject *obj, std::string **val) {
  if (PyUnicode_Check(obj)) {
    Py_ssize_t len = 0;
    const char *utf8 = PyUnicode_AsUTF8AndSize(obj, &len);
    if (!utf8) {
      PyErr_Clear();
      return SWIG_TypeError;
    }
    if (val) {
      try {
        *val = new std::string(utf8, (size_t)len);
      } catch (...) {
        return SWIG_MemoryError;
      }
    }
    return SWIG_NEWOBJ;
  }
  char *buf = 0;
  size_t size = 0;
  int alloc = SWIG_OLDOBJ;
  if (SWIG_IsOK(SWIG_AsCharPtrAndSize(obj, &buf, &size, &alloc))) {
    if (buf) {
      if (val) *val = new std::string(buf, size - 1);
      if (alloc == SWIG_NEWOBJ) delete[] buf;
      return SWIG_NEWOBJ;
    }
    if (val) *val = 0;
    return SWIG_OLDOBJ;
  }
  PyErr_Clear();
  static swig_type_info *descriptor = SWIG_TypeQuery("std::string *");
  if (descriptor) {
    std::string *vptr = 0;
    int res = SWIG_ConvertPtr(obj, (void **)&vptr, descriptor, 0);
    if (SWIG_IsOK(res) && val) *val = vptr;
    return res;
  }
  return SWIG_ERROR;
}
%}

// ---------------------------------------------------------------------------
%include <std_shared_ptr.i>
// %shared_ptr as SWIG's, with the object itself converted as above.
#undef %shared_ptr
%define %shared_ptr(TYPE...)
%feature("smartptr", noblock=1) TYPE { SWIG_SHARED_PTR_QNAMESPACE::shared_ptr< TYPE > }
SWIG_SHARED_PTR_TYPEMAPS(, TYPE)
SWIG_SHARED_PTR_TYPEMAPS(const, TYPE)
%vantrel_shared_self(, TYPE)
%vantrel_shared_self(const, TYPE)
%enddef
%include <exception.i>
%include <std_string.i>

// String results and handler arguments are decoded from the native string
// itself, without a native copy that could fail outside the exception
// handler.
%typemap(out, noblock=1, fragment="SWIG_From_std_string") std::string, const std::string {
  %set_output(SWIG_From_std_string($1));
}
%typemap(out, noblock=1, fragment="SWIG_From_std_string") const std::string & {
  %set_output(SWIG_From_std_string(*$1));
}
%typemap(directorin, noblock=1, fragment="SWIG_From_std_string") std::string, const std::string & {
  $input = SWIG_From_std_string($1);
}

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

// Enumerators stay out of the module (one of them is named None).
%rename("$ignore", %$isenumitem) "";

// Record equality: NotImplemented for a record of another class (the fail
// path is rewritten by postprocess.py: only a TypeError gives NotImplemented).
%rename(OperatorEqual) *::operator==;
%rename(OperatorNotEqual) *::operator!=;
%pythonmaybecall *::operator==;
%pythonmaybecall *::operator!=;
// The iterator keeps Python's names for them.
%rename(__eq__) swig::SwigPyIterator::operator==;
%rename(__ne__) swig::SwigPyIterator::operator!=;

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
