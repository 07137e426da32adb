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
//
// A handler's record argument is a view without a parent: valid until its
// call ends. Every wrapper call holds the arguments its conversions reach
// (vantrel::call_scope), and the end of a handler call waits for the calls
// that hold its arguments, so no call loses its record to another thread.
//
// A view never destroys anything, whatever its ownership flag says: its
// storage belongs to another object.

%begin %{
#define VANTREL_VIEW_SIZE 96
static void *vantrel_view_resolve(void *view);
static bool vantrel_in_use(const void *ptr, const void *sobj);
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
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vantrel {
namespace runtime {
struct EndpointAccess;  // vantrel/runtime/Endpoint.h
}
struct view_object {
  SwigPyObject base;
  PyObject *parent;      // the pointer object the view was reached through
  void *parent_ptr;      // its native object then
  void *storage[3];      // an item's sequence: its storage then
  int item;
  int calls;             // a handler argument: the wrapper calls that hold it
};
static_assert(sizeof(view_object) == VANTREL_VIEW_SIZE, "view pointer objects have their own size");
static_assert(sizeof(std::vector<int>) == 3 * sizeof(void *), "a sequence is start, end and end of capacity");

SWIGINTERN bool is_view(const void *sobj) {
  return sobj && Py_TYPE((PyObject *)sobj)->tp_basicsize == VANTREL_VIEW_SIZE;
}

SWIGINTERN void view_dealloc(PyObject *v) {
  ((view_object *)v)->base.own = 0;  // destroys nothing, even when marked owning
  Py_CLEAR(((view_object *)v)->parent);
  SwigPyObject_dealloc(v);
}

// The calls in flight on objects that another thread may end: handler
// arguments (counted in their view) and endpoints (counted here, by
// address). Counts change only under the interpreter lock; whoever ends
// such an object waits, without the lock, until its count is zero.
inline std::mutex calls_mutex;
inline std::condition_variable calls_returned;
inline std::unordered_map<const void *, int> endpoint_calls;

SWIGINTERN void notify_calls_returned() {
  { std::lock_guard<std::mutex> lock(calls_mutex); }
  calls_returned.notify_all();
}

// Waits, with the interpreter lock released, until done() (read with the
// lock held).
template <class Done> SWIGINTERN void await_calls(Done done) {
  while (!done()) {
    pylock::Allow allow;
    std::unique_lock<std::mutex> lock(calls_mutex);
    calls_returned.wait_for(lock, std::chrono::milliseconds(1));
  }
}

// What one wrapper call holds: the pointer objects (and the objects they
// were found through) its conversions fetched, the handler arguments they
// reached, and the endpoint it is a member of. One per wrapper function and
// overload dispatcher (postprocess.py puts it first), innermost of a
// thread's current. Python code that a later conversion runs (an attribute
// "this" made on access, __index__, an iterable's __iter__) cannot end what
// an earlier conversion found, nor delete_ destroy it (in_use).
class call_scope {
public:
  call_scope() noexcept : outer_(current), below_(top) { current = top = this; }
  ~call_scope() {
    current = outer_;
    top = below_;
    for (int i = 0; i < count_; ++i) release(held_[i]);
    if (more_) {
      for (const held &h : *more_) release(h);
      delete more_;
    }
  }
  call_scope(const call_scope &) = delete;
  call_scope &operator=(const call_scope &) = delete;

  static void hold_argument(view_object *argument) {
    if (current) current->take({argument, held_argument, false});
  }
  static void hold_endpoint(const void *endpoint) {
    if (current) current->take({endpoint, held_endpoint, false});
  }
  // Keeps a new reference (given up by the caller) until the call returns.
  // Outside a call, an object that nothing else holds is kept until the
  // thread's next lookup outside a call (keep_loose).
  static void keep(PyObject *ref) {
    if (current) current->take({ref, held_reference, false});
    else if (Py_REFCNT(ref) > 1) Py_DECREF(ref);
    else keep_loose(ref);
  }
  static bool in_call() { return current != nullptr; }
  // Whether every view among the pointer objects the call's conversions
  // fetched that stood then stands still: Python code run by a later
  // conversion may have moved the storage of an earlier argument's item.
  static bool arguments_stand() {
    const call_scope *c = current;
    if (!c || !c->views_) return true;
    for (int i = 0; i < c->count_; ++i) if (c->held_[i].stood && !stands(c->held_[i])) return false;
    if (c->more_) {
      for (const held &h : *c->more_) if (h.stood && !stands(h)) return false;
    }
    return true;
  }
  // Lookups of a pointer object in progress on this thread.
  static inline thread_local int lookups __attribute__((tls_model("initial-exec"))) = 0;
  // Releases what lookups outside a call kept.
  static void release_loose() {
    if (!loose || loose->empty()) return;
    std::vector<PyObject *> gone;
    gone.swap(*loose);
    for (PyObject *o : gone) Py_DECREF(o);
  }

  // Whether a call of this thread that has not returned (the calling
  // one's own scope aside) holds the pointer object s, or a pointer object
  // for the native object ptr, or one that leads to either (a chain, a
  // view's parents), or ptr as its endpoint.
  static bool in_use(const void *ptr, const void *s) {
    for (const call_scope *c = top ? top->below_ : nullptr; c; c = c->below_) {
      for (int i = 0; i < c->count_; ++i) if (leads_to(c->held_[i], ptr, s)) return true;
      if (c->more_) {
        for (const held &h : *c->more_) if (leads_to(h, ptr, s)) return true;
      }
    }
    return false;
  }

  // A handler call from C++ (a wrapper's call into a handler object, or a
  // peer's): what the handler's code reaches is held by its own wrapper
  // calls, never by the wrapper around the handler, whose end would then
  // wait for itself.
  class barrier {
  public:
    barrier() noexcept : outer_(current) { current = nullptr; }
    ~barrier() { current = outer_; }
    barrier(const barrier &) = delete;
    barrier &operator=(const barrier &) = delete;

  private:
    call_scope *outer_;
  };

private:
  enum held_kind : unsigned char { held_argument, held_endpoint, held_reference };
  struct held {
    const void *object;
    held_kind kind;
    bool stood;  // a view with a parent, which stood when it was fetched
    bool operator==(const held &h) const { return object == h.object && kind == h.kind; }
  };
  static bool stands(const held &h) { return vantrel_view_resolve((void *)h.object) != 0; }
  void take(held h) {
    for (int i = 0; i < count_; ++i) {
      if (held_[i] == h) {
        if (h.kind == held_reference) Py_DECREF((PyObject *)h.object);
        return;
      }
    }
    if (h.kind == held_reference && is_view(h.object) && ((view_object *)h.object)->parent) {
      h.stood = stands(h);
      views_ = views_ || h.stood;
    }
    if (h.kind == held_argument) {
      // Few, and counted once per call.
      if (more_ && std::find(more_->begin(), more_->end(), h) != more_->end()) return;
      view_object *v = (view_object *)h.object;
      Py_INCREF((PyObject *)v);
      ++v->calls;
    } else if (h.kind == held_endpoint) {
      if (more_ && std::find(more_->begin(), more_->end(), h) != more_->end()) return;
      ++endpoint_calls[h.object];
    }
    if (count_ < kInline) {
      held_[count_++] = h;
    } else {
      if (!more_) more_ = new std::vector<held>;
      more_->push_back(h);
    }
  }
  static void release(const held &h) {
    if (h.kind == held_reference) {
      Py_DECREF((PyObject *)h.object);
    } else if (h.kind == held_argument) {
      view_object *v = (view_object *)h.object;
      if (--v->calls == 0 && !v->base.ptr) notify_calls_returned();
      Py_DECREF((PyObject *)v);
    } else {
      auto it = endpoint_calls.find(h.object);
      if (it != endpoint_calls.end() && --it->second == 0) {
        endpoint_calls.erase(it);
        notify_calls_returned();
      }
    }
  }
  static bool leads_to(const held &h, const void *ptr, const void *s) {
    if (h.kind == held_endpoint) return h.object == ptr;
    PyObject *o = (PyObject *)h.object;
    if (h.kind == held_reference && !SwigPyObject_Check(o)) return false;
    for (; o; o = ((SwigPyObject *)o)->next) {
      for (PyObject *p = o; p; p = is_view(p) ? ((view_object *)p)->parent : nullptr) {
        if (p == s || ((SwigPyObject *)p)->ptr == ptr) return true;
      }
    }
    return false;
  }
  static void keep_loose(PyObject *ref) {
    if (!loose) loose = new std::vector<PyObject *>;
    loose->push_back(ref);
  }
  static constexpr int kInline = 4;
  // Initial-exec: one pointer of static TLS, read without a call. current
  // takes the holds (none behind a barrier); top is the innermost scope.
  static inline thread_local call_scope *current __attribute__((tls_model("initial-exec"))) = nullptr;
  static inline thread_local call_scope *top __attribute__((tls_model("initial-exec"))) = nullptr;
  static inline thread_local std::vector<PyObject *> *loose __attribute__((tls_model("initial-exec"))) = nullptr;
  call_scope *outer_;
  call_scope *below_;
  held held_[kInline];
  int count_ = 0;
  bool views_ = false;
  std::vector<held> *more_ = nullptr;
};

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
// holds (one of its fields, an item of the sequence it is, or that object
// itself, as an iterator's incr gives it) becomes a view of it; anything
// else the runtime's plain pointer object.
SWIGINTERN PyObject *new_result(void *ptr, swig_type_info *ty, int flags, PyObject *from) {
  SwigPyObject *parent = (ptr && !(flags & SWIG_POINTER_OWN) && from && from != Py_None) ? SWIG_Python_GetSwigThis(from) : 0;
  // A parent whose storage went away while the call ran (a handler
  // argument whose call ended) gives a view that is dead from the start
  // (parent_ptr 0 matches nothing).
  void *at = parent ? VANTREL_POINTER_OF(parent) : 0;
  PyTypeObject *type = parent ? view_type() : 0;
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
  view->calls = 0;
  if (at && is_sequence_type(parent->ty)) {
    memcpy(view->storage, at, sizeof view->storage);
    view->item = ptr >= view->storage[0] && ptr < view->storage[1];
  }
  SwigPyClientData *data = ty ? (SwigPyClientData *)ty->clientdata : 0;
  if (!data || (flags & SWIG_POINTER_NOSHADOW)) return (PyObject *)view;
  PyObject *inst = SWIG_Python_NewShadowInstance(data, (PyObject *)view);
  Py_DECREF((PyObject *)view);
  return inst;
}

// The result of a moving operator: the owner gives up its ownership to it;
// called on a handle, the result is a handle too: a view of the handle it
// was called on, which keeps the owner alive. The owner's own pointer
// object moves to the result, and the proxy it leaves becomes a handle (a
// view of it), so that exactly one pointer object can destroy the iterator.
SWIGINTERN PyObject *moved_result(PyObject *result, PyObject *from, void *ptr, int own) {
  SwigPyObject *s = result ? SWIG_Python_GetSwigThis(result) : 0;
  if (!s) return result;
  SwigPyObject *f = pointer_object_of(from, ptr);
  if ((own & SWIG_POINTER_OWN) && f && !is_view(f)) {
    const bool whole = f == SWIG_Python_GetSwigThis(from) && !f->next && s != (SwigPyObject *)result &&
                       (PyObject *)f != from;
    PyObject *handle = whole ? new_result(ptr, f->ty, SWIG_POINTER_NOSHADOW, from) : 0;
    if (!handle || !is_view(handle)) {
      Py_XDECREF(handle);
      PyErr_Clear();
      f->own = 0;
      return result;
    }
    Py_INCREF((PyObject *)f);
    s->own = 0;  // the result's new pointer object holds nothing now
    s->ptr = 0;
    const bool moved = SWIG_Python_SetSwigThis(result, (PyObject *)f) == 0 && SWIG_Python_SetSwigThis(from, handle) == 0;
    Py_DECREF((PyObject *)f);
    Py_DECREF(handle);
    if (!moved) {
      Py_DECREF(result);
      return NULL;
    }
    return result;
  }
  s->own = 0;
  PyObject *handle = new_result(s->ptr, s->ty, 0, from);
  Py_DECREF(result);
  return handle;
}

// The object itself of a call, held for the call where another thread may
// end it (waits_for_calls), and the wait of its delete_.
template <class T> SWIGINTERN void hold_for_call(T *p) {
  if constexpr (waits_for_calls<typename std::remove_cv<T>::type>::value) {
    if (p) call_scope::hold_endpoint(p);
  }
}

template <class T, class U> struct as_dependent { typedef U type; };

template <class T> SWIGINTERN void await_calls_on(T *p) {
  if constexpr (waits_for_calls<typename std::remove_cv<T>::type>::value) {
    // A waitUntilConnected in flight waits for no peer from now on: it
    // returns with the not-valid error. (The module's header defines the
    // access.)
    typedef typename as_dependent<T, vantrel::runtime::EndpointAccess>::type access;
    if (p) access::of(*const_cast<typename std::remove_cv<T>::type *>(p)).endWaits();
    const void *key = p;
    await_calls([key] { return endpoint_calls.find(key) == endpoint_calls.end(); });
  }
}

// A record handed to a handler: a view of the caller's record without a
// parent. When the call returns its pointer object is emptied, so the
// record and every view reached through it refuse later use, and the end
// waits for the calls already holding it (other threads') to return.
SWIGINTERN PyObject *new_argument(void *ptr, swig_type_info *ty) {
  PyTypeObject *type = view_type();
  view_object *view = type ? PyObject_New(view_object, type) : 0;
  if (!view) return NULL;
  view->base.ptr = ptr;
  view->base.ty = ty;
  view->base.own = 0;
  view->base.next = 0;
  Py_XINCREF(Swig_Capsule_global);
  view->parent = 0;
  view->parent_ptr = 0;
  memset(view->storage, 0, sizeof view->storage);
  view->item = 0;
  view->calls = 0;
  SwigPyClientData *data = ty ? (SwigPyClientData *)ty->clientdata : 0;
  if (!data) return (PyObject *)view;
  PyObject *inst = SWIG_Python_NewShadowInstance(data, (PyObject *)view);
  Py_DECREF((PyObject *)view);
  return inst;
}

struct call_argument {
  SwigPyObject *s;
  explicit call_argument(PyObject *obj) : s(obj ? SWIG_Python_GetSwigThis(obj) : 0) {
    Py_XINCREF((PyObject *)s);
  }
  ~call_argument() {
    if (!s) return;
    s->ptr = 0;
    if (is_view(s)) {
      view_object *v = (view_object *)s;
      await_calls([v] { return v->calls == 0; });
    }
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
  call_scope::barrier handler_code;
  PyObject *stack[] = {self, args...};
  return PyObject_VectorcallMethod(method, stack, (1 + sizeof...(args)) | PY_VECTORCALL_ARGUMENTS_OFFSET, NULL);
}
}  // namespace vantrel

static bool vantrel_in_use(const void *ptr, const void *sobj) {
  return vantrel::call_scope::in_use(ptr, sobj);
}

static void *vantrel_view_resolve(void *obj) {
  vantrel::view_object *view = (vantrel::view_object *)obj;
  if (!view->parent) {
    // A handler argument, live until its call ends.
    if (view->base.ptr) vantrel::call_scope::hold_argument(view);
    return view->base.ptr;
  }
  void *at = VANTREL_POINTER_OF(view->parent);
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
  $input = vantrel::new_argument(%as_voidptr(&$1), $descriptor);
  vantrel::call_argument $input_ends($input);
}
