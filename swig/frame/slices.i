// Index and slice arithmetic. A slice is resolved as Python's list resolves
// it: bounds are clamped to the sequence (a start at or past the end selects
// nothing), counts never overflow, and assigning a sequence to a slice of
// itself assigns a copy.
%fragment("SwigPySequence_Base", "header", fragment="<stddef.h>", fragment="StdTraits") %{
#include <algorithm>
#include <cstdio>

namespace swig {
  template <class Difference>
  inline size_t check_index(Difference i, size_t size, bool insert = false) {
    if (i < 0) {
      if ((size_t)(-(i + 1)) < size) return (size_t)(i + (Difference)size);
    } else if ((size_t)i < size) {
      return (size_t)i;
    } else if (insert && (size_t)i == size) {
      return size;
    }
    throw std::out_of_range("index out of range");
  }

  template <class Difference>
  void slice_adjust(Difference i, Difference j, Py_ssize_t step, size_t size,
                    Difference &ii, Difference &jj, bool = false) {
    const Difference n = (Difference)size;
    if (step == 0) {
      throw std::invalid_argument("slice step cannot be zero");
    } else if (step > 0) {
      ii = i < 0 ? 0 : (i < n ? i : n);
      jj = j < 0 ? 0 : (j < n ? j : n);
      if (jj < ii) jj = ii;
    } else {
      ii = i < -1 ? -1 : (i < n ? i : n - 1);
      jj = j < -1 ? -1 : (j < n ? j : n - 1);
      if (ii < jj) ii = jj;
    }
  }

  // Number of positions a resolved slice selects.
  template <class Difference>
  inline size_t slice_count(Difference ii, Difference jj, Py_ssize_t step) {
    size_t span = step > 0 ? (size_t)(jj - ii) : (size_t)(ii - jj);
    size_t stride = step > 0 ? (size_t)step : (size_t)(-(step + 1)) + 1;
    return span == 0 ? 0 : (span - 1) / stride + 1;
  }

  template <class Sequence, class Difference>
  inline typename Sequence::iterator getpos(Sequence *self, Difference i) {
    typename Sequence::iterator pos = self->begin();
    std::advance(pos, check_index(i, self->size()));
    return pos;
  }

  template <class Sequence, class Difference>
  inline typename Sequence::const_iterator cgetpos(const Sequence *self, Difference i) {
    typename Sequence::const_iterator pos = self->begin();
    std::advance(pos, check_index(i, self->size()));
    return pos;
  }

  template <class Sequence>
  inline void erase(Sequence *seq, const typename Sequence::iterator &position) {
    seq->erase(position);
  }

  template <class Sequence>
  struct traits_reserve {
    static void reserve(Sequence &, typename Sequence::size_type) {}
  };

  template <class Sequence, class Difference>
  inline Sequence *getslice(const Sequence *self, Difference i, Difference j, Py_ssize_t step) {
    Difference ii = 0, jj = 0;
    swig::slice_adjust(i, j, step, self->size(), ii, jj);
    if (step == 1) return new Sequence(self->begin() + ii, self->begin() + jj);
    size_t count = slice_count(ii, jj, step);
    Sequence *sequence = new Sequence();
    swig::traits_reserve<Sequence>::reserve(*sequence, count);
    for (size_t k = 0; k < count; ++k) {
      sequence->push_back(*(self->begin() + (ii + (Difference)k * step)));
    }
    return sequence;
  }

  template <class Sequence, class Difference, class InputSeq>
  inline void setslice(Sequence *self, Difference i, Difference j, Py_ssize_t step,
                       const InputSeq &is = InputSeq()) {
    if ((const void *)&is == (const void *)self) {
      const InputSeq copy(is);
      swig::setslice(self, i, j, step, copy);
      return;
    }
    Difference ii = 0, jj = 0;
    swig::slice_adjust(i, j, step, self->size(), ii, jj, true);
    if (step == 1) {
      size_t replaced = (size_t)(jj - ii);
      if (replaced <= is.size()) {
        swig::traits_reserve<Sequence>::reserve(*self, self->size() - replaced + is.size());
        typename InputSeq::const_iterator mid = is.begin();
        std::advance(mid, replaced);
        typename Sequence::iterator pos = std::copy(is.begin(), mid, self->begin() + ii);
        self->insert(pos, mid, is.end());
      } else {
        typename Sequence::iterator pos = std::copy(is.begin(), is.end(), self->begin() + ii);
        self->erase(pos, self->begin() + jj);
      }
      return;
    }
    size_t count = slice_count(ii, jj, step);
    if (is.size() != count) {
      char msg[128];
      snprintf(msg, sizeof msg, "attempt to assign sequence of size %lu to extended slice of size %lu",
               (unsigned long)is.size(), (unsigned long)count);
      throw std::invalid_argument(msg);
    }
    typename InputSeq::const_iterator isit = is.begin();
    for (size_t k = 0; k < count; ++k, ++isit) {
      *(self->begin() + (ii + (Difference)k * step)) = *isit;
    }
  }

  template <class Sequence, class Difference>
  inline void delslice(Sequence *self, Difference i, Difference j, Py_ssize_t step) {
    Difference ii = 0, jj = 0;
    swig::slice_adjust(i, j, step, self->size(), ii, jj, true);
    if (step == 1) {
      self->erase(self->begin() + ii, self->begin() + jj);
      return;
    }
    size_t count = slice_count(ii, jj, step);
    if (count == 0) return;
    // The selected positions, ascending: first, first + stride, ...
    size_t stride = step > 0 ? (size_t)step : (size_t)(-(step + 1)) + 1;
    size_t first = step > 0 ? (size_t)ii : (size_t)ii - (count - 1) * stride;
    size_t last = first + (count - 1) * stride;
    size_t out = first;
    for (size_t in = first; in < self->size(); ++in) {
      if (in <= last && (in - first) % stride == 0) continue;
      *(self->begin() + out) = std::move(*(self->begin() + in));
      ++out;
    }
    self->erase(self->begin() + out, self->end());
  }
}
%}

// Slices: start, stop and step are read with the interpreter lock held, as
// Python reads them (integers, None or objects with __index__; a float is
// refused; bounds beyond 64 bits are clipped), into a slice record on the
// wrapper's stack. The slice entries work on that record with the lock
// released and never touch the Python object.
%fragment("vantrel_slice", "header") %{
namespace vantrel {
  struct slice {
    PyObject_HEAD
    Py_ssize_t start, stop, step;
    bool start_none, stop_none;
  };

  SWIGINTERN bool read_slice_index(PyObject *v, Py_ssize_t *out, bool *none) {
    *none = (v == Py_None);
    if (*none) return true;
    if (!PyIndex_Check(v)) {
      PyErr_SetString(PyExc_TypeError, "slice indices must be integers or None or have an __index__ method");
      return false;
    }
    *out = PyNumber_AsSsize_t(v, NULL);
    return !(*out == -1 && PyErr_Occurred());
  }

  // Reads a slice object into s; s then passes PySlice_Check.
  SWIGINTERN bool read_slice(PyObject *obj, slice *s) {
    memset((void *)s, 0, sizeof *s);
    PySliceObject *r = (PySliceObject *)obj;
    bool step_none = true;
    if (!read_slice_index(r->step, &s->step, &step_none) || !read_slice_index(r->start, &s->start, &s->start_none)
        || !read_slice_index(r->stop, &s->stop, &s->stop_none)) {
      return false;
    }
    if (step_none) s->step = 1;
    if (s->step < -PY_SSIZE_T_MAX) s->step = -PY_SSIZE_T_MAX;
    Py_SET_TYPE((PyObject *)s, &PySlice_Type);
    return true;
  }

  // PySlice_GetIndices on a slice record: no clamping, negative bounds
  // counted from the end once; no Python object is touched.
  SWIGINTERN int slice_indices(PyObject *obj, Py_ssize_t length, Py_ssize_t *start, Py_ssize_t *stop, Py_ssize_t *step) {
    const slice *s = (const slice *)obj;
    *step = s->step;
    if (s->start_none) *start = s->step < 0 ? length - 1 : 0;
    else *start = s->start < 0 ? s->start + length : s->start;
    if (s->stop_none) *stop = s->step < 0 ? -1 : length;
    else *stop = s->stop < 0 ? s->stop + length : s->stop;
    return 0;
  }
}
#define PySlice_GetIndices(obj, length, start, stop, step) vantrel::slice_indices((PyObject *)(obj), length, start, stop, step)
%}
// Ahead of the slice entries that call PySlice_GetIndices.
%fragment("vantrel_slice");

%typemap(in, noblock=1, fragment="vantrel_slice") SWIGPY_SLICEOBJECT *slice (vantrel::slice tmp) {
  if (!PySlice_Check($input)) {
    %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
  }
  if (!vantrel::read_slice($input, &tmp)) SWIG_fail;
  $1 = (SWIGPY_SLICEOBJECT *) &tmp;
}
