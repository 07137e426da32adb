// Iterators. Every iterator knows the container it was made from, keeps it
// alive, and knows the first and the end position of its range: closed
// iterators from the start, open ones when the entry that made them hands
// them over (typemaps below). An iterator with a range never reads or steps
// outside it (StopIteration), whatever its kind, and refuses to work once
// its container was deleted explicitly; copies keep kind, direction and
// range.
//
// An iterator of a sequence stands on a place of its storage block, as an
// item view stands on a slot (vantrel::slot_usable): while the sequence
// holds that block and the place lies inside the sequence it reads what is
// there now, and its range is the sequence as it is now, a closed
// iterator's ending at the end it was made with or the present end,
// whichever comes first. Another block (the elements moved, or swap) or a
// place behind the present end makes it refuse. An iterator of a set or
// map stands on its element (sets_maps.i), and its range is what the tree
// holds now.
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
          fragment="StdTraits", fragment="StdIteratorTraits",
          fragment="vantrel_tree_positions", fragment="vantrel_slots") %{
#include <iterator>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace swig {
  template <typename OutIterator>
  class SwigPyIterator_T : public SwigPyIterator {
  public:
    typedef OutIterator out_iterator;
    typedef typename std::iterator_traits<out_iterator>::value_type value_type;
    typedef SwigPyIterator_T<out_iterator> self_type;
    typedef typename std::iterator_traits<out_iterator>::iterator_category category;
    enum { random_access = std::is_base_of<std::random_access_iterator_tag, category>::value };
    typedef typename tree_marks_of<out_iterator, random_access>::type marks_type;
    // Sets and maps (sets_maps.i): keep the marks of the position, find it
    // again in the container (a reverse iterator's base may move there), and
    // the container's present range.
    typedef void (*save_key)(const void *container, const out_iterator &at, marks_type &marks);
    typedef bool (*find_key)(const void *container, out_iterator &at, const marks_type &marks);
    typedef void (*tree_range)(const void *container, out_iterator &first, out_iterator &last);
    // Sequences: the storage block of the container and its number of
    // elements, and the place of at in the block (a reverse iterator's
    // base) while that is still the block made (any, for made 0); else -1.
    typedef void (*read_place)(const void *container, const out_iterator &at, const vantrel::storage_block *made,
                               vantrel::storage_block &block, ptrdiff_t &place, size_t &size);

    SwigPyIterator_T(out_iterator curr, PyObject *seq)
      : SwigPyIterator(seq), current(curr), first(curr), last(curr), bounded(false), closed_(false), owner_(0), holder_(0), read_(0), made_(), save_(0), find_(0), range_(0) {
    }

    SwigPyIterator_T(out_iterator curr, out_iterator begin, out_iterator end, PyObject *seq)
      : SwigPyIterator(seq), current(curr), first(begin), last(end), bounded(true), closed_(true), owner_(0), holder_(0), read_(0), made_(), save_(0), find_(0), range_(0) {
    }

    const out_iterator &get_current() const {
      return current;
    }

    // The container the iterator was made from: its address, the Python
    // object it came through (kept alive, so the iterator never outlives
    // the container), the pointer object that holds it (its pointer is
    // cleared when the container is deleted explicitly, and resolves to
    // none when it is a view whose storage went away), for a sequence how
    // to find the iterator's place and the storage block it is made on, and
    // the range of an open iterator (a closed one keeps its own).
    void bind(const void *container, PyObject *seq, SwigPyObject *holder,
              const out_iterator &begin, const out_iterator &end, read_place read) {
      owner_ = container;
      if (seq && holder) {
        keep_container(seq);
        holder_ref_ = SwigPtr_PyObject((PyObject *)holder);
        holder_ = holder;
        read_ = read;
        if (read_) {
          ptrdiff_t place;
          size_t size;
          read_(owner_, current, 0, made_, place, size);
        }
      }
      if (!bounded) {
        first = begin;
        last = end;
        bounded = true;
      }
    }

    // The iterator of a set or map learns how to find its element again
    // and its range in the tree as it is now.
    void watch_element(save_key save, find_key find, tree_range range) {
      if (!holder_) return;
      save_ = save;
      find_ = find;
      range_ = range;
      save_position();
    }

    // The address of the container, while it exists and the iterator
    // stands on a place of it (a sequence's) or on its element (a set's or
    // map's); 0 otherwise.
    const void *owner() const {
      return alive() && placed() && located() ? owner_ : 0;
    }

    bool alive() const {
      return !holder_ || VANTREL_POINTER_OF(holder_) == owner_;
    }

    // Called on a live container only: a sequence still holds the block
    // the iterator was made on, and its place lies inside the sequence or
    // at its end.
    bool placed() const {
      if (!read_) return true;
      place_now w = where();
      return vantrel::slot_usable(made_, w.block, w.place, w.size, true);
    }

    // Called on a live container only: a set's or map's iterator finds its
    // element again and takes the tree's present range.
    bool located() const {
      if (!find_) return true;
      if (!find_(owner_, current, marks_)) return false;
      range_(owner_, first, last);
      return true;
    }

    // Iterators of a tree compare where they stand now; iterators of two
    // containers are never equal.
    bool equal(const SwigPyIterator &iter) const {
      const self_type *iters = dynamic_cast<const self_type *>(&iter);
      if (!iters) throw std::invalid_argument("bad iterator type");
      if (owner_ != iters->owner_) return false;
      settle();
      iters->settle();
      return current == iters->get_current();
    }

    ptrdiff_t distance(const SwigPyIterator &iter) const {
      const self_type *iters = dynamic_cast<const self_type *>(&iter);
      if (!iters) throw std::invalid_argument("bad iterator type");
      check_alive();
      iters->check_alive();
      if (owner_ != iters->owner_) throw std::invalid_argument("iterators of different containers");
      return distance_to(*iters, std::integral_constant<bool, random_access>());
    }

  protected:
    void settle() const {
      if (find_ && alive()) located();
    }

    void check_alive() const {
      if (!alive()) throw std::runtime_error("the iterator's container was deleted");
      if (!placed()) throw std::runtime_error("the iterator's container was changed since the iterator was made");
      if (!located()) throw std::runtime_error("the iterator's element was removed from its container");
    }

    // The element to read lies inside the range (a reverse iterator's is
    // the one before its base).
    bool readable() const {
      check_alive();
      if (read_) {
        place_now w = where();
        return vantrel::slot_usable(made_, w.block, is_reverse<out_iterator>::value ? w.place - 1 : w.place,
                                    range_end(w), false);
      }
      return !bounded || !(current == last);
    }

    void step_forward(size_t n) {
      check_alive();
      try {
        if (read_) step_in_sequence(n, true);
        else step_forward(n, std::integral_constant<bool, random_access>());
      } catch (...) {
        save_position();
        throw;
      }
      save_position();
    }

    void step_back(size_t n) {
      check_alive();
      try {
        if (read_) step_in_sequence(n, false);
        else step_back(n, std::integral_constant<bool, random_access>());
      } catch (...) {
        save_position();
        throw;
      }
      save_position();
    }

    void save_position() {
      if (save_) save_(owner_, current, marks_);
    }

    // A tree iterator's position and range are brought up to date before
    // each use (located).
    mutable out_iterator current;
    mutable out_iterator first;
    mutable out_iterator last;
    bool bounded;

  private:
    // Where a sequence's iterator stands now.
    struct place_now {
      vantrel::storage_block block;
      ptrdiff_t place;
      size_t size;
    };

    place_now where() const {
      place_now w;
      read_(owner_, current, &made_, w.block, w.place, w.size);
      return w;
    }

    // The end of a forward iterator's range: the present end, or for a
    // closed iterator (always forward) the end it was made with when that
    // comes first.
    size_t range_end(const place_now &w) const {
      if (!closed_ || is_reverse<out_iterator>::value) return w.size;
      size_t made_end = (size_t)std::distance(first, last);
      return made_end < w.size ? made_end : w.size;
    }

    // Steps within the range; past an end the iterator stops there. A
    // reverse iterator steps forward towards base 0.
    void step_in_sequence(size_t n, bool forward) {
      place_now w = where();
      size_t place = (size_t)w.place, room;
      if (is_reverse<out_iterator>::value) room = forward ? place : w.size - place;
      else room = forward ? range_end(w) - place : place;
      typedef typename std::iterator_traits<out_iterator>::difference_type difference;
      bool stops = n > room;
      difference d = (difference)(stops ? room : n);
      std::advance(current, forward ? d : -d);
      if (stops) throw stop_iteration();
    }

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

    bool closed_;  // made with its range
    const void *owner_;
    SwigPyObject *holder_;
    SwigPtr_PyObject holder_ref_;
    read_place read_;
    vantrel::storage_block made_;
    save_key save_;
    find_key find_;
    tree_range range_;
    marks_type marks_;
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
  // The storage block of a sequence; a sequence of bools counts in words.
  template <class T, class A> storage_block block_of(const std::vector<T, A> &v) {
    return {v.data(), v.data() + v.capacity()};
  }
  template <class A> storage_block block_of(const std::vector<bool, A> &v) {
    typedef typename std::remove_pointer<decltype(v.begin()._M_p)>::type word;
    const word *start = v.begin()._M_p;
    return {start, start + v.capacity() / (8 * sizeof(word))};
  }

  // The place of an iterator in its sequence: an index, or the index of a
  // reverse iterator's base.
  template <class C, class It>
  void sequence_place(const void *container, const It &at, const storage_block *made, storage_block &block,
                      ptrdiff_t &place, size_t &size) {
    C *c = static_cast<C *>(const_cast<void *>(container));
    block = block_of(*c);
    size = c->size();
    place = -1;
    if (made && !(*made == block)) return;
    if constexpr (swig::is_reverse<It>::value) place = It(c->rend()) - at;
    else place = at - It(c->begin());
  }

  // Sequences tell their iterators' places; the elements of sets and maps
  // never move.
  template <class It, class T, class A>
  typename swig::SwigPyIterator_T<It>::read_place place_reader(std::vector<T, A> *) {
    return &sequence_place<std::vector<T, A>, It>;
  }
  template <class It, class C> typename swig::SwigPyIterator_T<It>::read_place place_reader(C *) { return 0; }

  template <class T, class C> void watch_element(T *, C *) {}

  template <class It, class C>
  void bind_iterator(swig::SwigPyIterator *it, C *c, PyObject *seq, SwigPyObject *holder,
                     const It &begin, const It &end) {
    if (swig::SwigPyIterator_T<It> *t = dynamic_cast<swig::SwigPyIterator_T<It> *>(it)) {
      t->bind(c, seq, holder, begin, end, place_reader<It>(c));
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

  template <class C, class It> bool valid_position(C *, swig::SwigPyIterator *, const It &, bool) { return true; }

  // [first, last) is a range of c.
  template <class T, class A, class It>
  bool valid_range(std::vector<T, A> *c, swig::SwigPyIterator *a, swig::SwigPyIterator *b, const It &first, const It &last) {
    size_t i = 0, j = 0;
    return owned_by(a, c) && owned_by(b, c) && position_index(*c, first, i) && position_index(*c, last, j) && i <= j;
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

// The overload test of a position of insert and erase (postprocess.py routes
// SWIG's test of an iterator argument here, with the result res of its
// conversion of the argument into iter): a forward iterator of this
// container class; or, for the sequence classes that other_iterator_argument_error
// names, any iterator, and for those that any_position_argument_error names,
// any object, so that the conversion refuses the others with the position
// argument's TypeError.
%fragment("vantrel_position_form", "header", fragment="SwigPyIterator_T", fragment="vantrel_runtime") %{
namespace vantrel {
  template <class It> struct container_of_position { typedef void type; };
  template <class P, class C> struct container_of_position<__gnu_cxx::__normal_iterator<P, C> > { typedef C type; };

  template <class It> bool position_form(int res, swig::SwigPyIterator *iter) {
    if constexpr (any_position_argument_error<typename container_of_position<It>::type>::value) return true;
    if (!SWIG_IsOK(res) || !iter) return false;
    if constexpr (other_iterator_argument_error<typename container_of_position<It>::type>::value) return true;
    return dynamic_cast<swig::SwigPyIterator_T<It> *>(iter) != 0;
  }
}
%}
