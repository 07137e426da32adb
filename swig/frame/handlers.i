// Handlers and endpoints of the interface modules: module-wide settings of
// the handler bridges (directors).
%{
#include "vantrel/runtime/Endpoint.h"
%}

// At interpreter exit no further handler is called: the handler objects
// and the interpreter go away while endpoints may still live.
%init %{
{
  static PyMethodDef vantrel_shutdown_def = {
    "_vantrel_begin_shutdown",
    [](PyObject *, PyObject *) -> PyObject * {
      vantrel::runtime::beginShutdown();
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
