// The pointer object's chain (its append, its text, its end), as
// postprocess.py has the runtime call it. A chain never comes back to
// itself: an append that would close a loop, through the chain or through
// the pointer object a view holds (views.i), is refused and changes nothing.
// An append releases what the appended object led to before, so that no
// reference of a chain is lost.
// The text and the end of a chain walk it in a loop, so that a long chain
// needs no deep C stack.
//
// What counts as a pointer object (the runtime's SwigPyObject_Check), and
// the search for an object's pointer object (SWIG_Python_GetSwigThis), are
// the frame's too: a pointer object is one of this module's type, its
// views included, or of a type that another SWIG module made with that
// name and a pointer object's layout; what the search fetches is kept
// until the call returns (call_scope::keep, views.i).

%begin %{
static int vantrel_append_refused(void *chain, void *obj);
static int vantrel_chain_append(void *chain, void *obj);
static void *vantrel_chain_repr(void *first);
static void vantrel_release_chain(void *next);
static int vantrel_is_pointer_object(void *op);
static void *vantrel_get_this(void *obj);
%}

%fragment("vantrel_pointer_objects", "header", fragment="vantrel_views") %{
#include <cstring>
#include <unordered_set>
#include <vector>

// Another module's pointer object type is made by the SWIG runtime as a
// static type named "SwigPyObject", of the size of a pointer object (with
// an instance dictionary in a module of built-in classes), or of a view's;
// a class statement makes a heap type, whatever its name.
static int vantrel_is_pointer_object(void *op) {
  PyTypeObject *type = Py_TYPE((PyObject *)op);
  if (type == SwigPyObject_type()) return 1;
  if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) || type->tp_itemsize != 0) return 0;
  const Py_ssize_t size = type->tp_basicsize;
  if (size != (Py_ssize_t)sizeof(SwigPyObject) && size != (Py_ssize_t)(sizeof(SwigPyObject) + sizeof(PyObject *)) &&
      size != VANTREL_VIEW_SIZE) {
    return 0;
  }
  return type->tp_name && strcmp(type->tp_name, "SwigPyObject") == 0;
}

// The pointer object of obj: obj itself, or its attribute "this", followed
// through further "this" attributes (up to the interpreter's recursion
// limit, past which there is none); through a weak reference proxy, its
// referent's. Every object fetched is kept until the call returns, so that
// nothing a later conversion runs can end it; a failed lookup counts as
// none (its error is cleared).
static void *vantrel_find_this(PyObject *obj) {
  if (PyWeakref_CheckProxy(obj)) {
    PyObject *referent = 0;
    if (PyWeakref_GetRef(obj, &referent) != 1) {
      PyErr_Clear();
      return 0;
    }
    vantrel::call_scope::keep(referent);
    obj = referent;
    if (SwigPyObject_Check(obj)) return obj;
  }
  PyObject *attr = PyObject_GetAttr(obj, SWIG_This());
  if (!attr) {
    PyErr_Clear();
    return 0;
  }
  vantrel::call_scope::keep(attr);
  if (SwigPyObject_Check(attr)) return attr;
  void *found = 0;
  if (Py_EnterRecursiveCall(" while looking for a pointer object") == 0) {
    found = vantrel_find_this(attr);
    Py_LeaveRecursiveCall();
  } else {
    PyErr_Clear();
  }
  return found;
}

// Lookups outside a call (a handler's results) keep what nothing else
// holds until the thread's next such lookup.
static void *vantrel_get_this(void *obj_p) {
  PyObject *obj = (PyObject *)obj_p;
  if (SwigPyObject_Check(obj)) return obj;
  if (vantrel::call_scope::in_call()) return vantrel_find_this(obj);
  if (vantrel::call_scope::lookups == 0) vantrel::call_scope::release_loose();
  ++vantrel::call_scope::lookups;
  void *found = vantrel_find_this(obj);
  --vantrel::call_scope::lookups;
  return found;
}

// append(chain, obj) puts obj directly behind chain and gives obj chain's
// next as its own: refused (ValueError) when obj then leads back to obj.
// Each pointer object leads to its next and, for a view, to the pointer
// object it was reached through; a view met twice is not walked again.
static int vantrel_append_refused(void *chain_p, void *obj_p) {
  PyObject *chain = (PyObject *)chain_p, *obj = (PyObject *)obj_p;
  std::vector<PyObject *> todo;
  std::unordered_set<PyObject *> views;
  PyObject *o = obj;
  for (;;) {
    if (Py_TYPE(o)->tp_basicsize == VANTREL_VIEW_SIZE) {
      if (!views.insert(o).second) o = 0;
      else if (PyObject *parent = ((vantrel::view_object *)o)->parent) todo.push_back(parent);
    }
    if (o) o = o == chain ? obj : o == obj ? ((SwigPyObject *)chain)->next : ((SwigPyObject *)o)->next;
    if (!o && !todo.empty()) {
      o = todo.back();
      todo.pop_back();
    }
    if (!o) return 0;
    if (o == obj) {
      PyErr_SetString(PyExc_ValueError, "Attempt to append a SwigPyObject that leads back into the chain");
      return 1;
    }
  }
}

// append(chain, obj) once obj is known to be a pointer object: obj goes
// directly behind chain, holding chain's next, and chain holds obj. obj's
// old next leaves the chain and is released, once the new chain stands (its
// end may run code that looks at the chain). -1 (ValueError) when refused.
static int vantrel_chain_append(void *chain_p, void *obj_p) {
  if (vantrel_append_refused(chain_p, obj_p)) return -1;
  SwigPyObject *chain = (SwigPyObject *)chain_p, *obj = (SwigPyObject *)obj_p;
  PyObject *old = obj->next;
  obj->next = chain->next;
  chain->next = (PyObject *)obj;
  Py_INCREF(obj);
  vantrel_release_chain(old);
  return 0;
}

// The texts of the chain's pointer objects, one after the other.
static void *vantrel_chain_repr(void *first) {
  PyObject *parts = PyList_New(0);
  for (PyObject *o = (PyObject *)first; parts && o; o = ((SwigPyObject *)o)->next) {
    const char *name = SWIG_TypePrettyName(((SwigPyObject *)o)->ty);
    PyObject *text = SWIG_Python_str_FromFormat("<Swig Object of type '%s' at %p>", name ? name : "unknown", (void *)o);
    if (!text || PyList_Append(parts, text) < 0) Py_CLEAR(parts);
    Py_XDECREF(text);
  }
  if (!parts) return NULL;
  PyObject *empty = PyUnicode_FromStringAndSize("", 0);
  PyObject *repr = empty ? PyUnicode_Join(empty, parts) : NULL;
  Py_XDECREF(empty);
  Py_DECREF(parts);
  return repr;
}

// The end of a pointer object releases its next. A next that goes with it
// gives up its own next first, so that its end has no chain to release.
static void vantrel_release_chain(void *next_p) {
  PyObject *next = (PyObject *)next_p;
  while (next) {
    PyObject *after = 0;
    if (Py_REFCNT(next) == 1) {
      after = ((SwigPyObject *)next)->next;
      ((SwigPyObject *)next)->next = 0;
    }
    Py_DECREF(next);
    next = after;
  }
}
%}
%fragment("vantrel_pointer_objects");
