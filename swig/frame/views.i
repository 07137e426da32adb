// Views: pointer objects that refer into storage another object owns (a
// record's field, a sequence's item, a handler's argument). A view never
// outlives that storage: every conversion of a wrapped object resolves its
// pointer through VANTREL_POINTER_OF (postprocess.py puts it into the
// runtime's conversion), which gives a null pointer for a view whose storage
// went away, so the wrapper refuses it as it refuses a deleted object.
//
// A view's pointer object holds the pointer object it was reached through
// and remembers that one's native object; a view of a sequence's item also
// remembers the sequence's storage (start, end, end of capacity). A view is
// valid while every link above it is, and, for an item, while its slot is
// usable (vantrel::slot_usable, the test iterators make too): the view
// shows whatever is in the slot. An owned object costs one comparison per
// conversion.

%begin %{
#define VANTREL_VIEW_SIZE 96
static void *vantrel_view_resolve(void *view);
// Views are told apart by their size, which no other pointer object has.
#define VANTREL_POINTER_OF(sobj) \
  (Py_TYPE(sobj)->tp_basicsize == VANTREL_VIEW_SIZE ? vantrel_view_resolve(sobj) : ((SwigPyObject *)(sobj))->ptr)
%}

// Slots of a sequence's storage, as item views and iterators stand on them.
%fragment("vantrel_slots", "header") %{
#include <cstddef>
#include <cstdint>

namespace vantrel {
// A sequence's storage block: its start and the end of its capacity.
struct storage_block {
  const void *start;
  const void *end_of_capacity;
  bool operator==(const storage_block &b) const { return start == b.start && end_of_capacity == b.end_of_capacity; }
};

// A slot taken in block `made` of a sequence is usable while that sequence
// still holds the block (its block is `now`) and the slot lies before the
// end of its elements, `end` slots from the start; the end itself only
// where at_end allows it (a place to insert at, the end of a range).
// Whatever the slot holds then is what it shows.
inline bool slot_usable(const storage_block &made, const storage_block &now, ptrdiff_t slot, size_t end, bool at_end) {
  return now == made && slot >= 0 && ((size_t)slot < end || (at_end && (size_t)slot == end));
}
}
%}

%fragment("vantrel_views", "header", fragment="vantrel_slots") %{
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vantrel {
struct view_object {
  SwigPyObject base;
  PyObject *parent;      // the pointer object the view was reached through
  void *parent_ptr;      // its native object then
  void *storage[3];      // an item's sequence: its storage then
  int item;
};
static_assert(sizeof(view_object) == VANTREL_VIEW_SIZE, "view pointer objects have their own size");
static_assert(sizeof(std::vector<int>) == 3 * sizeof(void *), "a sequence is start, end and end of capacity");

SWIGINTERN void view_dealloc(PyObject *v) {
  Py_CLEAR(((view_object *)v)->parent);
  SwigPyObject_dealloc(v);
}

// The type of view pointer objects: the runtime's pointer object type (its
// name, methods, text and comparisons) with room for the path.
SWIGINTERN PyTypeObject *view_type() {
  static PyTypeObject type;
  static bool ready = false;
  if (!ready) {
    PyTypeObject *base = SwigPyObject_type();
    PyTypeObject t = {PyVarObject_HEAD_INIT(NULL, 0)};
    t.tp_name = "SwigPyObject";
    t.tp_basicsize = sizeof(view_object);
    t.tp_dealloc = view_dealloc;
    t.tp_repr = base->tp_repr;
    t.tp_as_number = base->tp_as_number;
    t.tp_getattro = PyObject_GenericGetAttr;
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_doc = base->tp_doc;
    t.tp_richcompare = base->tp_richcompare;
    t.tp_methods = base->tp_methods;
    type = t;
    if (PyType_Ready(&type) != 0) return 0;
    ready = true;
  }
  return &type;
}

SWIGINTERN bool is_sequence_type(const swig_type_info *ty) {
  static const char prefix[] = "_p_std__vectorT_";
  return ty && ty->name && strncmp(ty->name, prefix, sizeof prefix - 1) == 0;
}

// The result of a wrapper: a non-owning pointer into the object that from
// holds (one of its fields, or an item of the sequence it is) becomes a
// view of it; anything else the runtime's plain pointer object.
SWIGINTERN PyObject *new_result(void *ptr, swig_type_info *ty, int flags, PyObject *from) {
  SwigPyObject *parent = (ptr && !(flags & SWIG_POINTER_OWN) && from && from != Py_None) ? SWIG_Python_GetSwigThis(from) : 0;
  void *at = parent && parent->ty != ty ? VANTREL_POINTER_OF(parent) : 0;
  PyTypeObject *type = at ? view_type() : 0;
  if (!type) return SWIG_NewPointerObj(ptr, ty, flags);
  view_object *view = PyObject_New(view_object, type);
  if (!view) return NULL;
  view->base.ptr = ptr;
  view->base.ty = ty;
  view->base.own = 0;
  view->base.next = 0;
  Py_XINCREF(Swig_Capsule_global);  // as every pointer object holds (postprocess.py)
  Py_INCREF(parent);
  view->parent = (PyObject *)parent;
  view->parent_ptr = at;
  memset(view->storage, 0, sizeof view->storage);
  view->item = 0;
  if (is_sequence_type(parent->ty)) {
    memcpy(view->storage, at, sizeof view->storage);
    view->item = ptr >= view->storage[0] && ptr < view->storage[1];
  }
  SwigPyClientData *data = ty ? (SwigPyClientData *)ty->clientdata : 0;
  if (!data || (flags & SWIG_POINTER_NOSHADOW)) return (PyObject *)view;
  PyObject *inst = SWIG_Python_NewShadowInstance(data, (PyObject *)view);
  Py_DECREF((PyObject *)view);
  return inst;
}

// A record handed to a handler is a plain view of the caller's record; when
// the call returns its pointer object is emptied, so the record and every
// view reached through it refuse later use.
struct call_argument {
  SwigPyObject *s;
  explicit call_argument(PyObject *obj) : s(obj ? SWIG_Python_GetSwigThis(obj) : 0) {
    Py_XINCREF((PyObject *)s);
  }
  ~call_argument() {
    if (!s) return;
    s->ptr = 0;
    Py_DECREF((PyObject *)s);
  }
  call_argument(const call_argument &) = delete;
  call_argument &operator=(const call_argument &) = delete;
};

// A handler call goes ahead only with all its arguments converted (a string
// or sequence too large for Python fails); otherwise it fails as a handler
// error with the conversion's Python error.
SWIGINTERN bool arguments_converted(std::initializer_list<PyObject *> args) {
  for (PyObject *a : args) {
    if (a) continue;
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "a handler argument could not be converted");
    return false;
  }
  return true;
}

// A handler method's name, interned once (under the interpreter lock).
struct handler_name {
  const char *text;
  PyObject *obj;
  constexpr explicit handler_name(const char *t) : text(t), obj(0) {}
  PyObject *get() {
    if (!obj) obj = PyUnicode_InternFromString(text);
    return obj;
  }
};

// self.<name>(*args), looked up as a method call looks it up, without a
// bound method or an argument tuple.
template <class... Args> SWIGINTERN PyObject *call_handler(PyObject *self, handler_name &name, Args... args) {
  if (!arguments_converted({args...})) return NULL;
  PyObject *method = name.get();
  if (!method) return NULL;
  PyObject *stack[] = {self, args...};
  return PyObject_VectorcallMethod(method, stack, (1 + sizeof...(args)) | PY_VECTORCALL_ARGUMENTS_OFFSET, NULL);
}
}  // namespace vantrel

static void *vantrel_view_resolve(void *obj) {
  vantrel::view_object *view = (vantrel::view_object *)obj;
  void *at = view->parent ? VANTREL_POINTER_OF(view->parent) : 0;
  if (!at || at != view->parent_ptr) return 0;
  if (view->item) {
    // Slots counted in bytes; storage: start, end, end of capacity.
    void *const *now = (void *const *)at;
    vantrel::storage_block made = {view->storage[0], view->storage[2]}, is = {now[0], now[2]};
    uintptr_t start = (uintptr_t)now[0];
    if (!vantrel::slot_usable(made, is, (ptrdiff_t)((uintptr_t)view->base.ptr - start),
                              (size_t)((uintptr_t)now[1] - start), false)) return 0;
  }
  return view->base.ptr;
}
%}
%fragment("vantrel_views");

// Non-owning results become views of the object they were reached through.
%typemap(out, noblock=1, fragment="vantrel_views", fragment="vantrel_no_args") SWIGTYPE *, SWIGTYPE & {
  %set_output(vantrel::new_result(%as_voidptr($1), $descriptor, $owner | %newpointer_flags, swig_obj[0]));
}

// Record arguments of handler calls end with the call.
%typemap(directorin, noblock=1, fragment="vantrel_views") SWIGTYPE & {
  $input = SWIG_NewPointerObj(%as_voidptr(&$1), $descriptor, %newpointer_flags);
  vantrel::call_argument $input_ends($input);
}
