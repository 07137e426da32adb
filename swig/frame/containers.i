// The container support of the module: sequence conversion, index and slice
// arithmetic and the iterator classes, as every std::vector, std::set and
// std::map instantiation of the module uses them. The fragments below are
// defined ahead of SWIG's own, so the first definition, ours, is the one
// used; their interface is the one SWIG's container typemaps call.
//
// Containers, their views and their iterators have no lock of their own:
// the entries release the interpreter lock while they work on a container,
// so a container must not be used from two threads at once.

// ---------------------------------------------------------------------------
// Sequence arguments: an object of the sequence class is used in place; any
// other iterable (not a wrapped object of another class) is copied item by
// item. The overload check walks an iterable to test its items; a None item
// passes the test of a string sequence and fails its conversion. An overload
// dispatcher hands the check a one-shot iterator (a generator) as the list
// of its items (vantrel_read_once below); one reaching the check otherwise
// passes untouched and the conversion reads it once, so no item is lost.
// (For elements that no item converts to, enumeration values, it only looks
// for a first item.)
%fragment("StdSequenceTraits", "header", fragment="StdTraits", fragment="SwigPySequence_Cont") %{
#include <string>

namespace vantrel {
  // Ends the items read from an iterable that raised while it was read: the
  // check passes it, the conversion refuses it.
  SWIGINTERN PyObject *read_failed() {
    static PyObject *marker = PyObject_CallNoArgs((PyObject *)&PyBaseObject_Type);
    return marker;
  }

  template <class Seq> struct none_item_passes { enum { value = 0 }; };
  template <class A> struct none_item_passes<std::vector<std::string, A> > { enum { value = 1 }; };
}

namespace swig {
  template <class Seq, class T = typename Seq::value_type>
  struct traits_asptr_stdseq {
    typedef Seq sequence;
    typedef T value_type;

    static bool is_wrapped(PyObject *obj) {
      if (obj == Py_None) return true;
      if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) return false;
      return SWIG_Python_GetSwigThis(obj) != 0;
    }

    static bool check(PyObject *obj) {
      if (PyIter_Check(obj)) {
        if (!std::is_enum<value_type>::value) return true;
        // No item converts to an enumeration value, so only an empty
        // iterator passes; taking its first item loses nothing.
        PyObject *item = PyIter_Next(obj);
        Py_XDECREF(item);
        if (PyErr_Occurred()) PyErr_Clear();
        return !item;
      }
      PyObject *iter = PyObject_GetIter(obj);
      if (!iter) {
        PyErr_Clear();
        return false;
      }
      bool ok = true;
      PyObject *const read_failed = vantrel::read_failed();
      while (PyObject *item = PyIter_Next(iter)) {
        bool end = item == read_failed;
        ok = end || (item == Py_None && vantrel::none_item_passes<sequence>::value) || swig::check<value_type>(item);
        Py_DECREF(item);
        if (!ok || end) break;
      }
      Py_DECREF(iter);
      if (PyErr_Occurred()) {
        PyErr_Clear();
        ok = false;
      }
      return ok;
    }

    static bool fill(PyObject *obj, sequence *seq) {
      PyObject *iter = PyObject_GetIter(obj);
      if (!iter) return false;
      bool ok = true;
      PyObject *const read_failed = vantrel::read_failed();
      try {
        while (PyObject *item = PyIter_Next(iter)) {
          SwigVar_PyObject hold(item);
          if (item == read_failed) {
            ok = false;
            break;
          }
          seq->insert(seq->end(), swig::as<value_type>(item));
        }
      } catch (std::exception &) {
        ok = false;
      }
      Py_DECREF(iter);
      return ok && !PyErr_Occurred();
    }

    static int asptr(PyObject *obj, sequence **seq) {
      if (!obj) return SWIG_ERROR;  // a failed dict.items(): its error stays pending
      if (is_wrapped(obj)) {
        sequence *p = 0;
        swig_type_info *descriptor = swig::type_info<sequence>();
        if (descriptor && SWIG_IsOK(::SWIG_ConvertPtr(obj, (void **)&p, descriptor, 0))) {
          if (seq) *seq = p;
          return SWIG_OLDOBJ;
        }
        return SWIG_ERROR;
      }
      if (!seq) return check(obj) ? SWIG_OK : SWIG_ERROR;
      sequence *pseq = new sequence();
      if (!fill(obj, pseq)) {
        delete pseq;
        return SWIG_ERROR;
      }
      *seq = pseq;
      return SWIG_NEWOBJ;
    }
  };

  // A sequence returned by value becomes a tuple of its elements.
  template <class Seq, class T = typename Seq::value_type>
  struct traits_from_stdseq {
    typedef Seq sequence;
    typedef T value_type;

    static PyObject *from(const sequence &seq) {
      typename sequence::size_type size = seq.size();
      if (size > (typename sequence::size_type)INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "sequence size not valid in python");
        return NULL;
      }
      PyObject *obj = PyTuple_New((Py_ssize_t)size);
      if (!obj) return NULL;
      Py_ssize_t i = 0;
      for (typename sequence::const_iterator it = seq.begin(); it != seq.end(); ++it, ++i) {
        PyObject *item = swig::from<value_type>(*it);
        if (!item) {
          Py_DECREF(obj);
          return NULL;
        }
        PyTuple_SET_ITEM(obj, i, item);
      }
      return obj;
    }
  };
}
%}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// Iterators. Every iterator knows the container it was made from, keeps it
// alive, and knows the first and the end position of its range: closed
// iterators from the start, open ones when the entry that made them hands
// them over (typemaps below). An iterator with a range never reads or steps
// outside it (StopIteration), whatever its kind, and refuses to work once
// its container was deleted explicitly; copies keep kind, direction and
// range.
%fragment("SwigPyIterator", "header", fragment="<stddef.h>") %{
namespace swig {
  struct stop_iteration {
  };

  struct SwigPyIterator {
  private:
    SwigPtr_PyObject _seq;

  protected:
    SwigPyIterator(PyObject *seq) : _seq(seq) {
    }

    // The container reference of an iterator made without one.
    void keep_container(PyObject *seq) {
      if (!static_cast<PyObject *>(_seq)) _seq = SwigPtr_PyObject(seq);
    }

  public:
    virtual ~SwigPyIterator() {}

    virtual PyObject *value() const = 0;
    virtual SwigPyIterator *incr(size_t n = 1) = 0;
    virtual SwigPyIterator *decr(size_t /*n*/ = 1) {
      throw stop_iteration();
    }
    virtual ptrdiff_t distance(const SwigPyIterator & /*x*/) const {
      throw std::invalid_argument("operation not supported");
    }
    virtual bool equal(const SwigPyIterator & /*x*/) const {
      throw std::invalid_argument("operation not supported");
    }
    virtual SwigPyIterator *copy() const = 0;

    PyObject *next() {
      SWIG_PYTHON_THREAD_BEGIN_BLOCK;
      PyObject *obj = value();
      incr();
      SWIG_PYTHON_THREAD_END_BLOCK;
      return obj;
    }

    PyObject *__next__() {
      return next();
    }

    PyObject *previous() {
      SWIG_PYTHON_THREAD_BEGIN_BLOCK;
      decr();
      PyObject *obj = value();
      SWIG_PYTHON_THREAD_END_BLOCK;
      return obj;
    }

    SwigPyIterator *advance(ptrdiff_t n) {
      return (n > 0) ? incr((size_t)n) : decr((size_t)0 - (size_t)n);
    }

    bool operator==(const SwigPyIterator &x) const {
      return equal(x);
    }

    bool operator!=(const SwigPyIterator &x) const {
      return !operator==(x);
    }

    SwigPyIterator &operator+=(ptrdiff_t n) {
      return *advance(n);
    }

    SwigPyIterator &operator-=(ptrdiff_t n) {
      return *advance((ptrdiff_t)((size_t)0 - (size_t)n));
    }

    SwigPyIterator *operator+(ptrdiff_t n) const {
      SwigPyIterator *moved = copy();
      try {
        return moved->advance(n);
      } catch (...) {
        delete moved;
        throw;
      }
    }

    SwigPyIterator *operator-(ptrdiff_t n) const {
      return operator+((ptrdiff_t)((size_t)0 - (size_t)n));
    }

    ptrdiff_t operator-(const SwigPyIterator &x) const {
      return x.distance(*this);
    }

    static swig_type_info *descriptor() {
      static swig_type_info *desc = SWIG_TypeQuery("swig::SwigPyIterator *");
      return desc;
    }
  };
}
%}

%fragment("SwigPyIterator_T", "header", fragment="<stddef.h>", fragment="SwigPyIterator",
          fragment="StdTraits", fragment="StdIteratorTraits") %{
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace swig {
  // Positions in sets and maps: the tree iterator an iterator stands on (a
  // reverse iterator's base), and the key of its element.
  template <class V> struct tree_key {
    typedef V type;
    static const V &of(const V &v) { return v; }
  };
  template <class K, class V> struct tree_key<std::pair<const K, V> > {
    typedef K type;
    static const K &of(const std::pair<const K, V> &v) { return v.first; }
  };
  template <class It, bool random_access> struct tree_position {
    typedef It node;
    typedef char key;
    static const It &of(const It &it) { return it; }
  };
  template <class It> struct tree_position<It, false> {
    typedef It node;
    typedef typename tree_key<typename std::iterator_traits<It>::value_type>::type key;
    static const It &of(const It &it) { return it; }
  };
  template <class It> struct tree_position<std::reverse_iterator<It>, false> {
    typedef It node;
    typedef typename tree_key<typename std::iterator_traits<It>::value_type>::type key;
    static It of(const std::reverse_iterator<It> &it) { return it.base(); }
  };

  template <typename OutIterator>
  class SwigPyIterator_T : public SwigPyIterator {
  public:
    typedef OutIterator out_iterator;
    typedef typename std::iterator_traits<out_iterator>::value_type value_type;
    typedef SwigPyIterator_T<out_iterator> self_type;
    typedef typename std::iterator_traits<out_iterator>::iterator_category category;
    enum { random_access = std::is_base_of<std::random_access_iterator_tag, category>::value };
    typedef tree_position<out_iterator, random_access> position;
    typedef typename position::node node_iterator;
    typedef typename position::key key_type;
    // Sets and maps: keep the key of the element the iterator stands on
    // (none at the end), and find it again in the container.
    typedef void (*save_key)(const void *container, const node_iterator &at, std::optional<key_type> &key);
    typedef bool (*find_key)(const void *container, const node_iterator &at, const std::optional<key_type> &key);

    SwigPyIterator_T(out_iterator curr, PyObject *seq)
      : SwigPyIterator(seq), current(curr), first(curr), last(curr), bounded(false), owner_(0), holder_(0), storage_size_(0), save_(0), find_(0) {
    }

    SwigPyIterator_T(out_iterator curr, out_iterator begin, out_iterator end, PyObject *seq)
      : SwigPyIterator(seq), current(curr), first(begin), last(end), bounded(true), owner_(0), holder_(0), storage_size_(0), save_(0), find_(0) {
    }

    const out_iterator &get_current() const {
      return current;
    }

    // The container the iterator was made from: its address, the Python
    // object it came through (kept alive, so the iterator never outlives
    // the container), the pointer object that holds it (its pointer is
    // cleared when the container is deleted explicitly, and resolves to
    // none when it is a view whose storage went away), the storage of a
    // sequence then (storage_size bytes of the sequence object: start, end
    // and end of capacity), and the range of an open iterator (a closed one
    // keeps its own).
    void bind(const void *container, PyObject *seq, SwigPyObject *holder,
              const out_iterator &begin, const out_iterator &end, size_t storage_size) {
      owner_ = container;
      if (seq && holder) {
        keep_container(seq);
        holder_ref_ = SwigPtr_PyObject((PyObject *)holder);
        holder_ = holder;
        storage_size_ = storage_size <= sizeof storage_ ? storage_size : 0;
        memcpy(storage_, container, storage_size_);
      }
      if (!bounded) {
        first = begin;
        last = end;
        bounded = true;
      }
    }

    // The iterator of a set or map learns how to find its element again.
    void watch_element(save_key save, find_key find) {
      if (!holder_) return;
      save_ = save;
      find_ = find;
      save_position();
    }

    // The address of the container, while it exists, keeps the storage the
    // iterator was made for and holds its element; 0 otherwise.
    const void *owner() const {
      return alive() && unchanged() && located() ? owner_ : 0;
    }

    bool alive() const {
      return !holder_ || VANTREL_POINTER_OF(holder_) == owner_;
    }

    // Called on a live container only.
    bool unchanged() const {
      return !storage_size_ || memcmp(owner_, storage_, storage_size_) == 0;
    }

    bool located() const {
      return !find_ || find_(owner_, position::of(current), key_);
    }

    bool equal(const SwigPyIterator &iter) const {
      const self_type *iters = dynamic_cast<const self_type *>(&iter);
      if (!iters) throw std::invalid_argument("bad iterator type");
      return current == iters->get_current();
    }

    ptrdiff_t distance(const SwigPyIterator &iter) const {
      const self_type *iters = dynamic_cast<const self_type *>(&iter);
      if (!iters) throw std::invalid_argument("bad iterator type");
      check_alive();
      iters->check_alive();
      return distance_to(*iters, std::integral_constant<bool, random_access>());
    }

  protected:
    void check_alive() const {
      if (!alive()) throw std::runtime_error("the iterator's container was deleted");
      if (!unchanged()) throw std::runtime_error("the iterator's container was changed since the iterator was made");
      if (!located()) throw std::runtime_error("the iterator's element was removed from its container");
    }

    bool readable() const {
      check_alive();
      return !bounded || !(current == last);
    }

    void step_forward(size_t n) {
      check_alive();
      try {
        step_forward(n, std::integral_constant<bool, random_access>());
      } catch (...) {
        save_position();
        throw;
      }
      save_position();
    }

    void step_back(size_t n) {
      check_alive();
      try {
        step_back(n, std::integral_constant<bool, random_access>());
      } catch (...) {
        save_position();
        throw;
      }
      save_position();
    }

    void save_position() {
      if (save_) save_(owner_, position::of(current), key_);
    }

    out_iterator current;
    out_iterator first;
    out_iterator last;
    bool bounded;

  private:
    ptrdiff_t distance_to(const self_type &other, std::true_type) const {
      return std::distance(current, other.current);
    }

    // Sets and maps: count the steps towards other, never past the end; if
    // other lies behind, count from other instead.
    ptrdiff_t distance_to(const self_type &other, std::false_type) const {
      ptrdiff_t n = 0;
      if (walk_to(other.current, n)) return n;
      if (other.walk_to(current, n)) return -n;
      throw std::invalid_argument("iterators of different containers");
    }

    bool walk_to(const out_iterator &to, ptrdiff_t &n) const {
      n = 0;
      for (out_iterator from = current; !(from == to); ++from, ++n) {
        if (!bounded || from == last) return false;
      }
      return true;
    }

    void step_forward(size_t n, std::true_type) {
      if (bounded) {
        size_t room = (size_t)std::distance(current, last);
        if (n > room) {
          current = last;
          throw stop_iteration();
        }
      }
      std::advance(current, (typename std::iterator_traits<out_iterator>::difference_type)n);
    }

    void step_forward(size_t n, std::false_type) {
      while (n--) {
        if (bounded && current == last) throw stop_iteration();
        ++current;
      }
    }

    void step_back(size_t n, std::true_type) {
      if (bounded) {
        size_t room = (size_t)std::distance(first, current);
        if (n > room) {
          current = first;
          throw stop_iteration();
        }
      }
      std::advance(current, -(typename std::iterator_traits<out_iterator>::difference_type)n);
    }

    void step_back(size_t n, std::false_type) {
      while (n--) {
        if (bounded && current == first) throw stop_iteration();
        --current;
      }
    }

    const void *owner_;
    SwigPyObject *holder_;
    SwigPtr_PyObject holder_ref_;
    unsigned char storage_[sizeof(std::vector<bool>)];
    size_t storage_size_;
    save_key save_;
    find_key find_;
    std::optional<key_type> key_;
  };

  template <class ValueType>
  struct from_oper {
    typedef const ValueType &argument_type;
    typedef PyObject *result_type;
    result_type operator()(argument_type v) const {
      return swig::from(v);
    }
  };

  template <typename OutIterator,
            typename ValueType = typename std::iterator_traits<OutIterator>::value_type,
            typename FromOper = from_oper<ValueType> >
  class SwigPyForwardIteratorOpen_T : public SwigPyIterator_T<OutIterator> {
  public:
    FromOper from;
    typedef OutIterator out_iterator;
    typedef ValueType value_type;
    typedef SwigPyIterator_T<out_iterator> base;
    typedef SwigPyForwardIteratorOpen_T<OutIterator, ValueType, FromOper> self_type;

    SwigPyForwardIteratorOpen_T(out_iterator curr, PyObject *seq) : base(curr, seq) {
    }

    SwigPyForwardIteratorOpen_T(out_iterator curr, out_iterator first, out_iterator last, PyObject *seq)
      : base(curr, first, last, seq) {
    }

    // The element becomes a Python value with the interpreter lock held.
    PyObject *value() const {
      if (!base::readable()) throw stop_iteration();
      SWIG_PYTHON_THREAD_BEGIN_BLOCK;
      PyObject *obj = from(static_cast<const value_type &>(*(base::current)));
      SWIG_PYTHON_THREAD_END_BLOCK;
      return obj;
    }

    SwigPyIterator *copy() const {
      return new self_type(*this);
    }

    SwigPyIterator *incr(size_t n = 1) {
      base::step_forward(n);
      return this;
    }
  };

  template <typename OutIterator,
            typename ValueType = typename std::iterator_traits<OutIterator>::value_type,
            typename FromOper = from_oper<ValueType> >
  class SwigPyIteratorOpen_T : public SwigPyForwardIteratorOpen_T<OutIterator, ValueType, FromOper> {
  public:
    typedef OutIterator out_iterator;
    typedef SwigPyIterator_T<out_iterator> base;
    typedef SwigPyForwardIteratorOpen_T<OutIterator, ValueType, FromOper> forward;
    typedef SwigPyIteratorOpen_T<OutIterator, ValueType, FromOper> self_type;

    SwigPyIteratorOpen_T(out_iterator curr, PyObject *seq) : forward(curr, seq) {
    }

    SwigPyIteratorOpen_T(out_iterator curr, out_iterator first, out_iterator last, PyObject *seq)
      : forward(curr, first, last, seq) {
    }

    SwigPyIterator *decr(size_t n = 1) {
      base::step_back(n);
      return this;
    }

    SwigPyIterator *copy() const {
      return new self_type(*this);
    }
  };

  // Closed iterators are iterators with a range from the start.
  template <typename OutIterator,
            typename ValueType = typename std::iterator_traits<OutIterator>::value_type,
            typename FromOper = from_oper<ValueType> >
  class SwigPyForwardIteratorClosed_T : public SwigPyForwardIteratorOpen_T<OutIterator, ValueType, FromOper> {
  public:
    typedef OutIterator out_iterator;
    typedef SwigPyForwardIteratorOpen_T<OutIterator, ValueType, FromOper> forward;
    typedef SwigPyForwardIteratorClosed_T<OutIterator, ValueType, FromOper> self_type;

    SwigPyForwardIteratorClosed_T(out_iterator curr, out_iterator first, out_iterator last, PyObject *seq)
      : forward(curr, first, last, seq) {
    }

    SwigPyIterator *copy() const {
      return new self_type(*this);
    }
  };

  template <typename OutIterator,
            typename ValueType = typename std::iterator_traits<OutIterator>::value_type,
            typename FromOper = from_oper<ValueType> >
  class SwigPyIteratorClosed_T : public SwigPyIteratorOpen_T<OutIterator, ValueType, FromOper> {
  public:
    typedef OutIterator out_iterator;
    typedef SwigPyIteratorOpen_T<OutIterator, ValueType, FromOper> bidirectional;
    typedef SwigPyIteratorClosed_T<OutIterator, ValueType, FromOper> self_type;

    SwigPyIteratorClosed_T(out_iterator curr, out_iterator first, out_iterator last, PyObject *seq)
      : bidirectional(curr, first, last, seq) {
    }

    SwigPyIterator *copy() const {
      return new self_type(*this);
    }
  };

  template <typename OutIter>
  inline SwigPyIterator *make_output_forward_iterator(const OutIter &current, const OutIter &begin,
                                                      const OutIter &end, PyObject *seq = 0) {
    return new SwigPyForwardIteratorClosed_T<OutIter>(current, begin, end, seq);
  }

  template <typename OutIter>
  inline SwigPyIterator *make_output_iterator(const OutIter &current, const OutIter &begin,
                                              const OutIter &end, PyObject *seq = 0) {
    return new SwigPyIteratorClosed_T<OutIter>(current, begin, end, seq);
  }

  template <typename OutIter>
  inline SwigPyIterator *make_output_forward_iterator(const OutIter &current, PyObject *seq = 0) {
    return new SwigPyForwardIteratorOpen_T<OutIter>(current, seq);
  }

  template <typename OutIter>
  inline SwigPyIterator *make_output_iterator(const OutIter &current, PyObject *seq = 0) {
    return new SwigPyIteratorOpen_T<OutIter>(current, seq);
  }
}
%}

// Comparing or subtracting iterators of two iterator types raises what
// equal and distance raise (RuntimeError carrying the std::invalid_argument).
namespace swig {
  %catches(std::invalid_argument) SwigPyIterator::operator==(const SwigPyIterator &x) const;
  %catches(std::invalid_argument) SwigPyIterator::operator!=(const SwigPyIterator &x) const;
  %catches(std::invalid_argument) SwigPyIterator::operator-(const SwigPyIterator &x) const;
}

// Helpers of the typemaps below: binding iterators to their container, and
// checking positions given to insert and erase.
%fragment("vantrel_positions", "header", fragment="SwigPyIterator_T", fragment="vantrel_runtime") %{
#include <cstdint>

namespace vantrel {
  // The bytes of a container that change when its elements move: all of a
  // sequence object; nothing of a set or map, whose elements never move.
  template <class T, class A> size_t storage_size(const std::vector<T, A> *) { return sizeof(std::vector<T, A>); }
  template <class C> size_t storage_size(const C *) { return 0; }

  // Sets and maps: the key of the element at a position, and whether the
  // container still holds that element there.
  template <class C, class T>
  void save_key(const void *c, const typename T::node_iterator &at, std::optional<typename T::key_type> &key) {
    typedef typename C::const_iterator const_iterator;
    if (const_iterator(at) == static_cast<const C *>(c)->end()) key.reset();
    else key = swig::tree_key<typename C::value_type>::of(*at);
  }
  template <class C, class T>
  bool find_key(const void *c, const typename T::node_iterator &at, const std::optional<typename T::key_type> &key) {
    typedef typename C::const_iterator const_iterator;
    const C *cc = static_cast<const C *>(c);
    return key ? cc->find(*key) == const_iterator(at) : const_iterator(at) == cc->end();
  }
  template <class T, class C> void watch_element(T *, C *) {}
  template <class T, class K, class Cmp, class A> void watch_element(T *t, std::set<K, Cmp, A> *) {
    typedef std::set<K, Cmp, A> C;
    t->watch_element(&save_key<C, T>, &find_key<C, T>);
  }
  template <class T, class K, class V, class Cmp, class A> void watch_element(T *t, std::map<K, V, Cmp, A> *) {
    typedef std::map<K, V, Cmp, A> C;
    t->watch_element(&save_key<C, T>, &find_key<C, T>);
  }

  template <class It, class C>
  void bind_iterator(swig::SwigPyIterator *it, C *c, PyObject *seq, SwigPyObject *holder,
                     const It &begin, const It &end) {
    if (swig::SwigPyIterator_T<It> *t = dynamic_cast<swig::SwigPyIterator_T<It> *>(it)) {
      t->bind(c, seq, holder, begin, end, storage_size(c));
      watch_element(t, c);
    }
  }

  template <class C>
  void bind_one(PyObject *obj, C *c, PyObject *seq, SwigPyObject *holder) {
    if (!obj || obj == Py_None || PyLong_Check(obj)) return;
    swig::SwigPyIterator *it = 0;
    if (!SWIG_IsOK(SWIG_ConvertPtr(obj, (void **)&it, swig::SwigPyIterator::descriptor(), 0)) || !it) return;
    const C *cc = c;
    bind_iterator<typename C::iterator>(it, c, seq, holder, c->begin(), c->end());
    bind_iterator<typename C::const_iterator>(it, c, seq, holder, cc->begin(), cc->end());
    bind_iterator<typename C::reverse_iterator>(it, c, seq, holder, c->rbegin(), c->rend());
    bind_iterator<typename C::const_reverse_iterator>(it, c, seq, holder, cc->rbegin(), cc->rend());
  }

  // The iterators among the results of a container entry (one iterator, or
  // a tuple holding iterators) learn their container and range.
  template <class C>
  void bind_container(PyObject *result, C *c, PyObject *seq) {
    if (!c || !result) return;
    SwigPyObject *holder = seq ? pointer_object_of(seq, (void *)c) : 0;
    if (PyTuple_Check(result)) {
      for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(result); ++i) bind_one(PyTuple_GET_ITEM(result, i), c, seq, holder);
    } else {
      bind_one(result, c, seq, holder);
    }
  }

  template <class T, class A>
  void bind_iterators(PyObject *r, std::vector<T, A> *c, PyObject *seq) { bind_container(r, c, seq); }
  template <class K, class C, class A>
  void bind_iterators(PyObject *r, std::set<K, C, A> *c, PyObject *seq) { bind_container(r, c, seq); }
  template <class K, class V, class C, class A>
  void bind_iterators(PyObject *r, std::map<K, V, C, A> *c, PyObject *seq) { bind_container(r, c, seq); }
  template <class C> void bind_iterators(PyObject *, C *, PyObject *) {}
  template <class X> void bind_iterators(PyObject *, const X &, PyObject *) {}

  // Index of a vector position, from its address: only positions inside the
  // live storage (and on an element boundary) have one.
  template <class T, class A>
  bool position_index(const std::vector<T, A> &v, const typename std::vector<T, A>::iterator &pos, size_t &index) {
    uintptr_t b = (uintptr_t)v.data(), p = (uintptr_t)pos.base();
    if (p < b || (p - b) % sizeof(T) != 0) return false;
    index = (p - b) / sizeof(T);
    return index <= v.size();
  }

  template <class A>
  bool position_index(const std::vector<bool, A> &v, const typename std::vector<bool, A>::iterator &pos, size_t &index) {
    typedef typename std::remove_pointer<decltype(pos._M_p)>::type word;
    uintptr_t b = (uintptr_t)v.begin()._M_p, p = (uintptr_t)pos._M_p;
    if (p < b || (p - b) % sizeof(word) != 0 || pos._M_offset >= 8 * sizeof(word)) return false;
    index = (p - b) / sizeof(word) * (8 * sizeof(word)) + pos._M_offset;
    return index <= v.size();
  }

  template <class C>
  bool owned_by(swig::SwigPyIterator *it, const C *c) {
    swig::SwigPyIterator_T<typename C::iterator> *t = dynamic_cast<swig::SwigPyIterator_T<typename C::iterator> *>(it);
    return t && t->owner() == (const void *)c;
  }

  // pos is a position of c, on an element unless end_ok.
  template <class T, class A, class It>
  bool valid_position(std::vector<T, A> *c, swig::SwigPyIterator *it, const It &pos, bool end_ok) {
    size_t i = 0;
    return owned_by(it, c) && position_index(*c, pos, i) && (end_ok || i < c->size());
  }

  template <class C, class It>
  bool valid_tree_position(C *c, swig::SwigPyIterator *it, const It &pos, bool end_ok) {
    return owned_by(it, c) && (end_ok || pos != c->end());
  }
  template <class K, class Cmp, class A, class It>
  bool valid_position(std::set<K, Cmp, A> *c, swig::SwigPyIterator *it, const It &pos, bool end_ok) {
    return valid_tree_position(c, it, pos, end_ok);
  }
  template <class K, class V, class Cmp, class A, class It>
  bool valid_position(std::map<K, V, Cmp, A> *c, swig::SwigPyIterator *it, const It &pos, bool end_ok) {
    return valid_tree_position(c, it, pos, end_ok);
  }
  template <class C, class It> bool valid_position(C *, swig::SwigPyIterator *, const It &, bool) { return true; }

  // [first, last) is a range of c.
  template <class T, class A, class It>
  bool valid_range(std::vector<T, A> *c, swig::SwigPyIterator *a, swig::SwigPyIterator *b, const It &first, const It &last) {
    size_t i = 0, j = 0;
    return owned_by(a, c) && owned_by(b, c) && position_index(*c, first, i) && position_index(*c, last, j) && i <= j;
  }

  template <class C, class It>
  bool valid_tree_range(C *c, swig::SwigPyIterator *a, swig::SwigPyIterator *b, It first, const It &last) {
    if (!owned_by(a, c) || !owned_by(b, c)) return false;
    for (; first != last; ++first) if (first == c->end()) return false;
    return true;
  }
  template <class K, class Cmp, class A, class It>
  bool valid_range(std::set<K, Cmp, A> *c, swig::SwigPyIterator *a, swig::SwigPyIterator *b, const It &first, const It &last) {
    return valid_tree_range(c, a, b, first, last);
  }
  template <class K, class V, class Cmp, class A, class It>
  bool valid_range(std::map<K, V, Cmp, A> *c, swig::SwigPyIterator *a, swig::SwigPyIterator *b, const It &first, const It &last) {
    return valid_tree_range(c, a, b, first, last);
  }
  template <class C, class It>
  bool valid_range(C *, swig::SwigPyIterator *, swig::SwigPyIterator *, const It &, const It &) { return true; }
}
%}

// The entries that make iterators hand them their container.
%typemap(ret, noblock=1, fragment="vantrel_positions")
    SWIGTYPE begin, SWIGTYPE end, SWIGTYPE rbegin, SWIGTYPE rend, SWIGTYPE insert, SWIGTYPE erase,
    SWIGTYPE find, SWIGTYPE lower_bound, SWIGTYPE upper_bound, SWIGTYPE equal_range,
    SWIGTYPE *iterator, SWIGTYPE *key_iterator, SWIGTYPE *value_iterator {
  vantrel::bind_iterators($result, arg1, swig_obj[0]);
}

// Positions given to insert and erase must be positions of this container
// (erase: on an element); anything else is refused before the container is
// touched.
%typemap(check, noblock=1, fragment="vantrel_positions") SWIGTYPE pos, SWIGTYPE position {
  if (!vantrel::valid_position(arg1, iter$argnum, $1, vantrel::is_insert("$symname"))) {
    SWIG_exception_fail(SWIG_ValueError, "invalid iterator position");
  }
}
%typemap(check, noblock=1, fragment="vantrel_positions") SWIGTYPE first {
  if (!vantrel::valid_position(arg1, iter$argnum, $1, true)) {
    SWIG_exception_fail(SWIG_ValueError, "invalid iterator position");
  }
}
%typemap(check, noblock=1, fragment="vantrel_positions") SWIGTYPE last {
  if (!vantrel::valid_range(arg1, iter2, iter$argnum, arg2, $1)) {
    SWIG_exception_fail(SWIG_ValueError, "invalid iterator position");
  }
}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// front, back and pop_back of an empty sequence raise IndexError and change
// nothing; the text is the element's (vantrel::empty_text).
%define %vantrel_nonempty(METHOD, POP)
%exception std::vector::METHOD {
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

// Overload dispatchers read a one-shot iterable given for a sequence or set
// (an iterator that is no wrapped object) once, into the list of its items,
// and put that list in its place: every form's check and the conversion
// then see the same items. A row of a sequence of sequences that is such an
// iterable is read so too. The lists live as long as the dispatcher
// (postprocess.py declares a read_arguments in each one with a sequence
// check, and routes the check through check_read).
%fragment("vantrel_read_once", "header", fragment="StdSequenceTraits") %{
#include <set>

namespace vantrel {
  template <class C> struct read_kind { enum { sequence = 0 }; };
  template <class T, class A> struct read_kind<std::vector<T, A> > { enum { sequence = 1 }; };
  template <class K, class C, class A> struct read_kind<std::set<K, C, A> > { enum { sequence = 1 }; };

  struct read_arguments {
    PyObject *lists = 0;
    read_arguments() {}
    ~read_arguments() { Py_XDECREF(lists); }
    read_arguments(const read_arguments &) = delete;
    read_arguments &operator=(const read_arguments &) = delete;
  };

  SWIGINTERN bool one_shot(PyObject *obj) {
    return PyIter_Check(obj) && !SWIG_Python_GetSwigThis(obj);
  }

  // The items of obj, each row of a nested sequence that is one-shot read in
  // turn; an error while reading ends the list with read_failed().
  template <class Seq> PyObject *read_list(PyObject *obj, bool &one_shot_read) {
    typedef typename Seq::value_type row;
    PyObject *iter = PyObject_GetIter(obj);
    PyObject *list = iter ? PyList_New(0) : 0;
    if (!list) {
      Py_XDECREF(iter);
      PyErr_Clear();
      return 0;
    }
    while (PyObject *item = PyIter_Next(iter)) {
      if constexpr (read_kind<row>::sequence) {
        if (one_shot(item)) {
          bool nested = true;
          if (PyObject *items = read_list<row>(item, nested)) {
            Py_DECREF(item);
            item = items;
            one_shot_read = true;
          }
        }
      }
      int failed = PyList_Append(list, item);
      Py_DECREF(item);
      if (failed) break;
    }
    Py_DECREF(iter);
    if (PyErr_Occurred()) {
      PyErr_Clear();
      if (PyList_Append(list, read_failed()) != 0) PyErr_Clear();
    }
    return list;
  }

  template <class Seq> void read_argument(read_arguments &held, PyObject *&obj) {
    if constexpr (read_kind<Seq>::sequence) {
      bool one_shot_read = obj && one_shot(obj);
      if (!one_shot_read) {
        // Only a sequence of sequences looks into an iterable for one-shot rows.
        if (!read_kind<typename Seq::value_type>::sequence || !obj) return;
        if (!PyList_CheckExact(obj) && !PyTuple_CheckExact(obj) && (obj == Py_None || SWIG_Python_GetSwigThis(obj))) return;
      }
      PyObject *list = read_list<Seq>(obj, one_shot_read);
      if (!list) return;
      if (one_shot_read && (held.lists || (held.lists = PyList_New(0))) && PyList_Append(held.lists, list) == 0) obj = list;
      PyErr_Clear();
      Py_DECREF(list);
    }
  }

  template <class Seq> int check_read(read_arguments &held, PyObject *&obj, Seq **seq) {
    read_argument<Seq>(held, obj);
    return swig::asptr(obj, seq);
  }
}
%}
%fragment("vantrel_read_once");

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
