// The pointer object's chain (its append, its text, its end), as
// postprocess.py has the runtime call it. A chain never comes back to
// itself: an append that would close a loop, through the chain or through
// the pointer object a view holds (views.i), is refused and changes nothing.
// An append releases what the appended object led to before, so that no
// reference of a chain is lost.
// The text and the end of a chain walk it in a loop, so that a long chain
// needs no deep C stack.

%begin %{
static int vantrel_append_refused(void *chain, void *obj);
static int vantrel_chain_append(void *chain, void *obj);
static void *vantrel_chain_repr(void *first);
static void vantrel_release_chain(void *next);
%}

%fragment("vantrel_pointer_objects", "header", fragment="vantrel_views") %{
#include <unordered_set>
#include <vector>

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
