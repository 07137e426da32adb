// Handlers and endpoints of the interface modules: module-wide settings of
// the handler bridges (directors) and of taking and releasing the
// interpreter lock.
%{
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

class Block {
public:
  Block() : state_(ensure()), held_(true) {}
  ~Block() { end(); }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  void end() {
    if (!held_) return;
    held_ = false;
    PyGILState_Release(state_);
  }

private:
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
  PyObject *atexit = PyImport_ImportModule("atexit");
  PyObject *hook = atexit ? PyCFunction_New(&vantrel_shutdown_def, 0) : 0;
  PyObject *res = hook ? PyObject_CallMethod(atexit, "register", "O", hook) : 0;
  if (!res) PyErr_Clear();
  Py_XDECREF(res);
  Py_XDECREF(hook);
  Py_XDECREF(atexit);
}
%}
