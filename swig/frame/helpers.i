// The C++ helpers the frame's typemaps share (the fragment vantrel_runtime):
// one copy of the code, called from every wrapper. The traits the generated
// modules specialise (null_self, null_allocator, empty_index_error, ...)
// are declared here with their defaults.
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
// count as None as the object itself (the model's emptied_self option), and
// the classes held by shared pointers, whose emptied proxies always do.
template <class T> struct emptied_as_none : std::false_type {};

// Records and interfaces whose delete_ refuses None as the object with the
// null-reference text rather than doing nothing (the model's null_delete
// attribute); interfaces whose disown_ does so (null_disown).
template <class T> struct null_delete_refuses : std::false_type {};
template <class T> struct null_disown_refuses : std::false_type {};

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

// Sequences whose insert and erase so refuse any object that is no forward
// iterator of the class, None and an int included (the model's
// other_iterator(argument_error_for_any_object)).
template <class T> struct any_position_argument_error : std::false_type {};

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
// text, the others the null-reference text; delete_ and disown_ take it
// (but delete_ of a null_delete_refuses class, and disown_ of a
// null_disown_refuses one, refuse None, and a deleted proxy too where
// emptied_as_none says so);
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
  entry_setter_refuses = 16, entry_setter_stores_nothing = 32, entry_delete_refuses = 64,
  entry_disown_refuses = 128
};

// P is the type of the converted object (a pointer to the class).
template <class P, size_t N> constexpr int self_entry_of(const char (&name)[N]) {
  using T = typename std::remove_cv<typename std::remove_pointer<P>::type>::type;
  const int setter = null_self_setter<T>(std::string_view(name, N - 1));
  return (accepts_null_self(name) ? entry_takes_null : 0) | (is_setter(name) ? entry_setter : 0) |
         (ends_with(name, "_get_allocator") ? entry_get_allocator : 0) |
         (is_comparison(name) ? entry_comparison : 0) |
         (setter == null_refuse ? entry_setter_refuses : 0) |
         (setter == null_store_nothing ? entry_setter_stores_nothing : 0) |
         (is_destructor(name) && null_delete_refuses<T>::value ? entry_delete_refuses : 0) |
         (starts_with(name, "disown_") && null_disown_refuses<T>::value ? entry_disown_refuses : 0);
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
  if ((entry & (entry_delete_refuses | entry_disown_refuses)) &&
      (obj == Py_None || (emptied_as_none<typename std::remove_cv<T>::type>::value && holds_nothing(obj)))) {
    return null_self_nullref;
  }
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

// Classes whose delete_ destroys the object of a proxy that does not own it:
// the endpoints (the interface files specialise it) and the classes held by
// shared pointers (%shared_ptr specialises it: delete_ releases the proxy's
// own shared pointer). Neither has views, so a pointer object of theirs that
// does not own its object just had its ownership flag cleared.
template <class T> struct deletes_unowned : std::false_type {};

// Classes whose objects another thread may end while a call on them runs
// without the interpreter lock: the endpoints (the interface files
// specialise it). Each call holds its object (call_scope, views.i), and
// delete_ destroys it only once the calls in flight on it have returned.
template <class T> struct waits_for_calls : std::false_type {};

// Called by delete_<Class> once the object is converted. An owned object
// gives up its native object, which the caller then destroys, and keeps a
// null pointer, so that later use raises ValueError instead of touching
// freed memory: 1. An object that owns nothing (a view, a library-owned
// object) destroys nothing: 0; except in a deletes_unowned class, where it
// is emptied and its object destroyed as an owned one's. A view destroys
// nothing even when a program marked it owning: its storage is another
// object's. An object that a call of this thread still holds (Python code
// run by a conversion of that call deletes it) is refused, and nothing
// changes: -1 with RuntimeError; but a class held by shared pointers, whose
// calls hold shares of their own, is released.
template <class T> SWIGINTERN int release_for_delete(PyObject *obj, void *ptr) {
  using U = typename std::remove_cv<T>::type;
  if (!ptr) return 0;
  SwigPyObject *s = pointer_object_of(obj, ptr);
  if (!s || Py_TYPE(s)->tp_basicsize == VANTREL_VIEW_SIZE) return 0;
  if (!deletes_unowned<U>::value && !(s->own & SWIG_POINTER_OWN)) return 0;
  if ((!deletes_unowned<U>::value || waits_for_calls<U>::value) && vantrel_in_use(ptr, s)) {
    PyErr_SetString(PyExc_RuntimeError, "the object is in use by a call that has not returned");
    return -1;
  }
  s->own = 0;
  s->ptr = 0;
  return 1;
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
