// Strings: their conversions in both directions, defined ahead of SWIG's
// std_string.i (the first definition of a fragment is the one used), and
// the result and handler argument typemaps that replace its own after it.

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
