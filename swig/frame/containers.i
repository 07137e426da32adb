// The container support of the module, as every std::vector, std::set and
// std::map instantiation of the module uses it, in files by role:
//
//   sequences.i   sequence and set arguments: overload checks and conversions
//   slices.i      index and slice arithmetic, slice arguments
//   iterators.i   the iterator classes, positions given to insert and erase
//   sets_maps.i   positions in sets and maps
//
// Their fragments are defined ahead of SWIG's own, so the first definition,
// ours, is the one used; their interface is the one SWIG's container
// typemaps call.
//
// Containers, their views and their iterators have no lock of their own:
// the entries release the interpreter lock while they work on a container,
// so a container must not be used from two threads at once.

%include "frame/sequences.i"
%include "frame/slices.i"
%include "frame/sets_maps.i"
%include "frame/iterators.i"

// ---------------------------------------------------------------------------
// front, back and pop_back of an empty sequence raise IndexError and change
// nothing; the text is the element's (vantrel::empty_text).
%define %vantrel_nonempty(METHOD, POP)
%exception std::vector::METHOD {
  %vantrel_arguments_stand
  if (arg1->empty()) {
    SWIG_exception_fail(SWIG_IndexError, vantrel::empty_text(arg1, POP));
  }
  try {
    $action
  } %vantrel_standard_catch
}
%enddef
%vantrel_nonempty(front, false)
%vantrel_nonempty(back, false)
%vantrel_nonempty(pop_back, true)

// pop of a sequence of records, strings or rows: the copy handed out is
// made before the element is removed, so a copy that fails loses nothing.
%exception std::vector::pop {
  %vantrel_arguments_stand
  if constexpr (vantrel::pops_copy<std::remove_pointer<decltype(arg1)>::type>()) {
    try {
      resultobj = vantrel::pop_copy(arg1);
    } %vantrel_standard_catch
    return resultobj;
  } else {
    try {
      $action
    } %vantrel_standard_catch
  }
}

// ---------------------------------------------------------------------------
%include <std_vector.i>
%include <std_set.i>
%include <std_map.i>
%include <stdint.i>

%fragment("vantrel_read_once");
%fragment("vantrel_position_form");

// After std_vector.i, which defines swig::from.
%fragment("vantrel_pop", "header", fragment="StdTraits", fragment="vantrel_runtime") %{
namespace vantrel {
template <class Seq> constexpr bool pops_copy() {
  return std::is_class<typename Seq::value_type>::value;
}

template <class Seq> PyObject *pop_copy(Seq *seq) {
  typedef typename Seq::value_type T;
  if (seq->empty()) {
    PyErr_SetString(PyExc_IndexError, "pop from empty container");
    return NULL;
  }
  PyObject *copy = NULL;
  if constexpr (std::is_class<T>::value) {
    copy = swig::from(static_cast<const T &>(seq->back()));
    if (!copy) return NULL;
    SWIG_PYTHON_THREAD_BEGIN_ALLOW;
    seq->pop_back();
    SWIG_PYTHON_THREAD_END_ALLOW;
  }
  return copy;
}
}
%}
%fragment("vantrel_pop");

// Signature docstrings for everything that follows (SwigPyIterator above
// stays undocumented).
%feature("autodoc", "3");

// The scalar sequence classes and the matrix of doubles.
%template(std_vector_int16_t) std::vector<int16_t>;
%template(std_vector_int32_t) std::vector<int32_t>;
%template(std_vector_int64_t) std::vector<int64_t>;
%template(std_vector_uint8_t) std::vector<uint8_t>;
%template(std_vector_uint16_t) std::vector<uint16_t>;
%template(std_vector_uint32_t) std::vector<uint32_t>;
%template(std_vector_uint64_t) std::vector<uint64_t>;
%template(std_vector_double) std::vector<double>;
%template(std_vector_char) std::vector<char>;
%template(std_vector_bool) std::vector<bool>;
%template(std_vector_string) std::vector<std::string>;
%template(std_matrix_double) std::vector<std::vector<double> >;
