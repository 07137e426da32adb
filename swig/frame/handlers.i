// Handlers and endpoints of the interface modules: the binding's side of the
// runtime's contract (vantrel/runtime/Binding.h), the handler bridges
// (directors) and the taking and releasing of the interpreter lock.
//
// A call from a peer, on the endpoint's delivery thread: runBegin takes the
// interpreter lock for a run of calls, and each call of the run passes
// run_handler_call, the one place that decides whether the handler is still
// there, into the bridge's Python method; runEnd lets the lock go. Every
// send passes send_without_lock.
%{
#include <type_traits>
#include "vantrel/runtime/Binding.h"
#include "vantrel/runtime/Endpoint.h"
%}

// Taking the interpreter lock back. Once the interpreter finalises, CPython
// ends a thread that asks for the lock (pthread_exit). The forced unwind
// would then run the C++ cleanups of the frames it passes, which drop Python
// references without the lock, and SWIG's own lock guards would ask for the
// lock a second time from their destructor (std::terminate). Such a thread is
// parked instead: it never runs again, and the process ends around it.
%runtime %{
#include <chrono>
#include <thread>
#include <cxxabi.h>

namespace vantrel {
namespace pylock {

[[noreturn]] SWIGINTERN void park() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

SWIGINTERN bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing();
#else
  return _Py_IsFinalizing();
#endif
}

// Takes the lock unless this thread holds it already (a handler call on a
// delivery thread, which holds it over its run).
class Block {
public:
  Block() : state_(PyGILState_LOCKED), held_(!holding()) {
    if (held_) state_ = ensure();
  }
  ~Block() { end(); }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  void end() {
    if (!held_) return;
    held_ = false;
    PyGILState_Release(state_);
  }

private:
  static bool holding() {
#if PY_VERSION_HEX >= 0x030D0000
    return PyThreadState_GetUnchecked() != 0;
#else
    return _PyThreadState_UncheckedGet() != 0;
#endif
  }
  static PyGILState_STATE ensure() {
    try {
      return PyGILState_Ensure();
    } catch (abi::__forced_unwind &) {
      park();
    }
  }
  PyGILState_STATE state_;
  bool held_;
};

class Allow {
public:
  Allow() : save_(PyEval_SaveThread()), released_(true) {}
  ~Allow() { end(); }
  Allow(const Allow &) = delete;
  Allow &operator=(const Allow &) = delete;
  void end() {
    if (!released_) return;
    released_ = false;
    try {
      PyEval_RestoreThread(save_);
    } catch (abi::__forced_unwind &) {
      park();
    }
  }

private:
  PyThreadState *save_;
  bool released_;
};

}  // namespace pylock
}  // namespace vantrel

#undef SWIG_PYTHON_THREAD_BEGIN_BLOCK
#undef SWIG_PYTHON_THREAD_END_BLOCK
#undef SWIG_PYTHON_THREAD_BEGIN_ALLOW
#undef SWIG_PYTHON_THREAD_END_ALLOW
#define SWIG_PYTHON_THREAD_BEGIN_BLOCK vantrel::pylock::Block _swig_thread_block
#define SWIG_PYTHON_THREAD_END_BLOCK _swig_thread_block.end()
#define SWIG_PYTHON_THREAD_BEGIN_ALLOW vantrel::pylock::Allow _swig_thread_allow
#define SWIG_PYTHON_THREAD_END_ALLOW _swig_thread_allow.end()
%}

// The lifetime of a handler object. A call from a delivery thread reaches
// the bridge's Python object only through run_handler_call: under the
// interpreter lock it checks that the object has not begun to go away
// (handler_gone) and holds a reference to it for the call. The bridge holds
// a borrowed reference to its object, so the object is watched through a
// weak reference: when the object goes away (also in a reference cycle),
// under the lock and before its pointer object and the bridge's share go,
// the handler is marked released. Calls that arrive later are refused, and
// the pointer object, if a program kept it, refuses every use but delete.
%header %{
namespace vantrel {

// The module holds what the process has once (its type table, its
// endpoints' threads and their thread states): an interpreter other than
// the first one may not import it (ImportError, when false). Asked by the
// module's create slot (postprocess.py), in the importing interpreter.
SWIGINTERN bool in_main_interpreter() {
  if (PyInterpreterState_Get() == PyInterpreterState_Main()) return true;
  PyErr_SetString(PyExc_ImportError,
                  "_vantrelpython cannot be imported in a subinterpreter: it holds state of the whole process "
                  "(its type table, its endpoints' threads); import it in the main interpreter only");
  return false;
}

// The weak references of the watch, by address. They are held here, not by
// their objects: the collector calls back only weak references that outlive
// the collection, and one kept in its object's __dict__ goes with an object
// that dies in a reference cycle, without a call.
SWIGINTERN PyObject *handler_watches() {
  static PyObject *watches = PyDict_New();
  return watches;
}

SWIGINTERN PyObject *handler_object_gone(PyObject *capsule, PyObject *ref) {
  auto *handler = static_cast<std::weak_ptr<HandlerLifetime> *>(PyCapsule_GetPointer(capsule, 0));
  if (handler)
    if (std::shared_ptr<HandlerLifetime> h = handler->lock()) h->markReleased();
  PyObject *key = PyLong_FromVoidPtr(ref);
  if (key && handler_watches()) PyDict_DelItem(handler_watches(), key);
  Py_XDECREF(key);
  PyErr_Clear();
  Py_RETURN_NONE;
}

SWIGINTERN bool watch_handler_object(HandlerLifetime &handler, PyObject *self) {
  static PyMethodDef gone = {"_vantrel_handler_gone", handler_object_gone, METH_O, 0};
  PyObject *watches = handler_watches();
  if (!watches) return false;
  auto *weak = new std::weak_ptr<HandlerLifetime>(handler.weak_from_this());
  PyObject *capsule = PyCapsule_New(weak, 0, [](PyObject *c) {
    delete static_cast<std::weak_ptr<HandlerLifetime> *>(PyCapsule_GetPointer(c, 0));
  });
  if (!capsule) {
    delete weak;
    return false;
  }
  PyObject *callback = PyCFunction_New(&gone, capsule);
  Py_DECREF(capsule);
  PyObject *ref = callback ? PyWeakref_NewRef(self, callback) : 0;
  Py_XDECREF(callback);
  PyObject *key = ref ? PyLong_FromVoidPtr(ref) : 0;
  bool ok = key && PyDict_SetItem(watches, key, ref) == 0;
  Py_XDECREF(key);
  Py_XDECREF(ref);
  return ok;
}

// new_<Interface> of a Python subclass: its object is watched from now on.
// An object that cannot be watched (no weak references) is kept alive by its
// bridge instead. Fails (with the Python error set) only
// when neither can be done.
template <size_t N, class T> SWIGINTERN bool watch_bridge(const char (&name)[N], T *p, PyObject *self) {
  if constexpr (std::is_base_of<HandlerLifetime, T>::value) {
    if (!starts_with(name, "new_") || !p || !self || self == Py_None) return true;
    Swig::Director *bridge = dynamic_cast<Swig::Director *>(p);
    if (!bridge || watch_handler_object(*p, self)) return true;
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    bridge->swig_disown();
  }
  return true;
}

// The test of a handler's life, under the interpreter lock: a handler whose
// Python object let it go, or whose object is being destroyed, is gone.
// `self` is the bridge's object (0 for a handler that is no bridge).
SWIGINTERN bool handler_gone(HandlerLifetime &handler, PyObject *self) {
  return handler.isReleased() || (self && Py_REFCNT(self) <= 0);
}

// A pointer object kept after its bridge's Python object went away.
template <size_t N, class T> SWIGINTERN bool bridge_gone(const char (&name)[N], T *p) {
  if constexpr (std::is_base_of<HandlerLifetime, T>::value) {
    return p && !starts_with(name, "delete_") && handler_gone(*p, 0) && dynamic_cast<Swig::Director *>(p);
  }
  return false;
}

// disown_<Interface> takes its reference to the bound object here, with the
// lock held; the generated body, which runs with the lock released, then
// finds the bridge disowned already and does nothing.
template <size_t N, class T> SWIGINTERN void disown_with_lock(const char (&name)[N], T *p) {
  if constexpr (std::is_base_of<HandlerLifetime, T>::value) {
    if (p && starts_with(name, "disown_"))
      if (Swig::Director *bridge = dynamic_cast<Swig::Director *>(p)) bridge->swig_disown();
  }
}

// The pending Python error as "Type: message" (at most about 2 kB), for the
// log line of the handler call it failed; the error stays as it was.
SWIGINTERN std::string describe_python_error() {
  PyObject *exc = PyErr_GetRaisedException();
  if (!exc) return std::string();
  std::string text;
  auto append = [&text](PyObject *s) {
    PyObject *bytes = s ? PyUnicode_AsEncodedString(s, "utf-8", "backslashreplace") : 0;
    if (bytes) text.append(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
    Py_XDECREF(bytes);
    Py_XDECREF(s);
  };
  append(PyType_GetFullyQualifiedName(Py_TYPE(exc)));
  const size_t named = text.size();
  text += ": ";
  append(PyObject_Str(exc));
  if (text.size() == named + 2) text.resize(named);
  size_t most = 2000;
  if (text.size() > most) {
    while (most > 0 && (static_cast<unsigned char>(text[most]) & 0xC0) == 0x80) --most;  // not inside a character
    text.replace(most, std::string::npos, "...");
  }
  PyErr_Clear();
  PyErr_SetRaisedException(exc);
  return text;
}

// The binding's callHandler: one handler call, inside a run, so with the
// interpreter lock held (runBegin took it).
SWIGINTERN void run_handler_call(const runtime::HandlerRef &to, runtime::Call call, void *context) {
  const std::shared_ptr<HandlerLifetime> keep = to.hold();
  HandlerLifetime &handler = to.object();
  Swig::Director *bridge = dynamic_cast<Swig::Director *>(&handler);
  PyObject *self = bridge ? bridge->swig_get_self() : 0;
  if (handler_gone(handler, self)) throw std::runtime_error(kHandlerGone);
  if (!bridge) {
    call(context);
    return;
  }
  struct Ref {
    PyObject *obj;
    ~Ref() { Py_XDECREF(obj); }
  } ref{self};
  Py_XINCREF(self);
  // A delivery thread's thread state outlives its calls, so the Python error
  // of a failed call, by then the call's C++ exception, is cleared, once the
  // runtime has its type and text for the failure's log line.
  try {
    call(context);
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    runtime::noteHandlerFailure(describe_python_error());
    PyErr_Clear();
    throw;
  }
}

// The binding's aroundSend: every send writes without the interpreter lock,
// since a send may wait for room in its peers' readers, and the handlers
// that would make that room need the lock.
SWIGINTERN void send_without_lock(runtime::Call write, void *context) {
  if (!Py_IsInitialized() || Py_IsFinalizing() || !PyGILState_Check()) {
    write(context);
    return;
  }
  pylock::Allow allow;
  write(context);
}

}  // namespace vantrel
%}

// An endpoint's sender (send()): one proxy object per endpoint object, made
// on the first call and kept in its __dict__, instead of a new one per call.
// It holds the endpoint's one sender, whose calls fail once the endpoint is
// invalidated; an endpoint moved from (Service(other)) gives up its proxy
// with its sender, and one that delete_ emptied (its pointer object holds
// no pointer) refuses send() as its other members do. A kept proxy that
// delete_ emptied is replaced by a new one.
%feature("shadow") operator-> %{
    def send(self):
        r"""send(self) -> the endpoint's sender to its peers (None for a monitor or an empty endpoint)"""
        s = self.__dict__.get("_vantrel_sender")
        if s is None or not int(self.this) or not int(s.this):
            s = $action(self)
            if s is not None:
                self.__dict__["_vantrel_sender"] = s
        return s
%}
%feature("pythonprepend") Service %{
        if args and hasattr(args[0], "__dict__"):
            args[0].__dict__.pop("_vantrel_sender", None)
%}
%feature("pythonprepend") Client %{
        if args and hasattr(args[0], "__dict__"):
            args[0].__dict__.pop("_vantrel_sender", None)
%}

// At interpreter exit no further handler is called, and the calls in
// progress get a moment to return (with the lock released, which they
// need): the handler objects and the interpreter go away while endpoints
// may still live.
%init %{
{
  static PyMethodDef vantrel_shutdown_def = {
    "_vantrel_begin_shutdown",
    [](PyObject *, PyObject *) -> PyObject * {
      Py_BEGIN_ALLOW_THREADS
      vantrel::runtime::beginShutdown(std::chrono::milliseconds(1000));
      Py_END_ALLOW_THREADS
      Py_RETURN_NONE;
    },
    METH_NOARGS, 0};
  // A delivery thread keeps one thread state for its lifetime and holds the
  // lock over each run of handler calls, so the bridges only count their
  // share of it. Its state is released when it ends, unless the interpreter
  // is finalising (which frees it); one that would take the lock after
  // finalisation is parked, as pylock's guards do.
  vantrel::runtime::BindingHooks binding_hooks;
  binding_hooks.threadStart = []() -> void * {
    try {
      PyGILState_Ensure();
      return PyEval_SaveThread();
    } catch (abi::__forced_unwind &) {
      vantrel::pylock::park();
    }
  };
  binding_hooks.threadEnd = [](void *state) {
    if (!state || !Py_IsInitialized() || vantrel::pylock::finalizing()) return;
    try {
      PyEval_RestoreThread(static_cast<PyThreadState *>(state));
    } catch (abi::__forced_unwind &) {
      vantrel::pylock::park();
    }
    PyGILState_Release(PyGILState_UNLOCKED);
  };
  binding_hooks.runBegin = [](void *state) {
    if (!state) return;
    try {
      PyEval_RestoreThread(static_cast<PyThreadState *>(state));
    } catch (abi::__forced_unwind &) {
      vantrel::pylock::park();
    }
  };
  binding_hooks.runEnd = [](void *state) {
    if (state) PyEval_SaveThread();
  };
  binding_hooks.callHandler = &vantrel::run_handler_call;
  binding_hooks.aroundSend = &vantrel::send_without_lock;
  vantrel::runtime::installBinding(binding_hooks);
  PyObject *atexit = PyImport_ImportModule("atexit");
  PyObject *hook = atexit ? PyCFunction_New(&vantrel_shutdown_def, 0) : 0;
  PyObject *res = hook ? PyObject_CallMethod(atexit, "register", "O", hook) : 0;
  if (!res) PyErr_Clear();
  Py_XDECREF(res);
  Py_XDECREF(hook);
  Py_XDECREF(atexit);
}
%}
