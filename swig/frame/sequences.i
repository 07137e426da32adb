// Sequence arguments: how an overload dispatcher tests a sequence or set
// argument, and how an entry converts it.
//
// An object of the sequence class is used in place; any other iterable (not a
// wrapped object of another class) is copied item by item. An overload
// dispatcher reads such an iterable once, into the list of its items, and
// every form's check and the conversion see that list (vantrel_read_once
// below); under the read_twice rule only a one-shot iterator (a generator) is
// read so, and any other iterable is walked by the check and again by the
// conversion. The check tests every item; an iterable that raises while it
// is read fails it, unless the read_error_passes rule holds: then the
// conversion fails. A None item fails the test of a string sequence unless
// the none_item_passes rule holds, and passes that of a record sequence
// unless the none_item_fails rule holds; one that passes fails the
// conversion. (For
// elements that no item converts to, enumeration values, the check only
// looks for a first item.) The rules of a dispatcher's arguments come from
// the rule lists that postprocess.py applies.
%fragment("StdSequenceTraits", "header", fragment="StdTraits", fragment="SwigPySequence_Cont") %{
#include <string>

namespace vantrel {
  // Ends the items read from an iterable that raised while it was read: the
  // check and the conversion refuse it.
  SWIGINTERN PyObject *read_failed() {
    static PyObject *marker = PyObject_CallNoArgs((PyObject *)&PyBaseObject_Type);
    return marker;
  }

  // Rules of a dispatcher's sequence argument that differ from the default.
  struct check_rule {
    enum : unsigned {
      read_twice = 1,         // only a one-shot iterator is read into a list
      none_item_passes = 2,   // a None item passes the test of the items
      none_item_fails = 4,    // a None item fails the test of the items
      read_error_passes = 8,  // an iterable that raises while read passes the test
    };
  };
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

    static bool check(PyObject *obj, unsigned rules = 0) {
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
      const unsigned none_rule = rules & (vantrel::check_rule::none_item_passes | vantrel::check_rule::none_item_fails);
      const bool error_passes = rules & vantrel::check_rule::read_error_passes;
      while (PyObject *item = PyIter_Next(iter)) {
        if (item == read_failed) ok = error_passes;
        else if (item == Py_None && none_rule) ok = none_rule == vantrel::check_rule::none_item_passes;
        else ok = swig::check<value_type>(item);
        bool end = item == read_failed;
        Py_DECREF(item);
        if (!ok || end) break;
      }
      Py_DECREF(iter);
      if (PyErr_Occurred()) {
        PyErr_Clear();
        ok = ok && error_passes;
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

    // A wrapped object (or None): only one of the sequence class, in place.
    static int as_wrapped(PyObject *obj, sequence **seq) {
      sequence *p = 0;
      swig_type_info *descriptor = swig::type_info<sequence>();
      if (descriptor && SWIG_IsOK(::SWIG_ConvertPtr(obj, (void **)&p, descriptor, 0))) {
        if (seq) *seq = p;
        return SWIG_OLDOBJ;
      }
      return SWIG_ERROR;
    }

    static int asptr(PyObject *obj, sequence **seq) {
      if (!obj) return SWIG_ERROR;  // a failed dict.items(): its error stays pending
      if (is_wrapped(obj)) return as_wrapped(obj, seq);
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

// The dispatcher's reading of sequence and set arguments. An iterable that
// is no list, tuple or wrapped object is read once, into the list of its
// items, which takes its place for every form's check and the conversion;
// so are the rows of a sequence of sequences, and the values of a dict given
// for a map of sequences. Under the read_twice rule only one-shot iterators
// (and one-shot rows) are read so; the walk that looks for one-shot rows is
// then the check's, and the conversion walks the argument again. The lists
// live as long as the dispatcher (postprocess.py declares a read_arguments in
// each one with a sequence check, and routes the check through check_read).
%fragment("vantrel_read_once", "header", fragment="StdSequenceTraits") %{
#include <map>
#include <set>

namespace vantrel {
  template <class C> struct read_kind { enum { sequence = 0, map = 0 }; };
  template <class T, class A> struct read_kind<std::vector<T, A> > { enum { sequence = 1, map = 0 }; };
  template <class K, class C, class A> struct read_kind<std::set<K, C, A> > { enum { sequence = 1, map = 0 }; };
  template <class K, class T, class C, class A> struct read_kind<std::map<K, T, C, A> > {
    enum { sequence = 0, map = read_kind<T>::sequence };
  };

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

  // Whether the dispatcher reads obj into a list: every iterable that is no
  // list, tuple or wrapped object, or under read_twice a one-shot iterator.
  SWIGINTERN bool to_read(PyObject *obj, bool whole) {
    if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj) || obj == Py_None) return false;
    return whole ? !SWIG_Python_GetSwigThis(obj) : one_shot(obj);
  }

  // The items of obj, each row of a nested sequence that is to be read read
  // in turn (then replaced is set); an error while reading ends the list
  // with read_failed().
  template <class Seq> PyObject *read_list(PyObject *obj, bool whole, bool &replaced) {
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
        if (to_read(item, whole)) {
          bool nested = true;
          if (PyObject *items = read_list<row>(item, whole, nested)) {
            Py_DECREF(item);
            item = items;
            replaced = true;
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

  SWIGINTERN bool hold(read_arguments &held, PyObject *list) {
    bool kept = (held.lists || (held.lists = PyList_New(0))) && PyList_Append(held.lists, list) == 0;
    PyErr_Clear();
    return kept;
  }

  // obj: an argument that is no wrapped object or None. Returns what the
  // check reads: obj, or the items of an iterable kept for the conversion.
  template <class Seq> PyObject *read_argument(read_arguments &held, PyObject *&obj, bool whole) {
    bool plain = PyList_CheckExact(obj) || PyTuple_CheckExact(obj);
    bool replaced = !plain && (whole || PyIter_Check(obj));
    // A list or tuple, or an iterable kept, is read only for the rows of a
    // sequence of sequences.
    if (!replaced && !read_kind<typename Seq::value_type>::sequence) return obj;
    PyObject *list = read_list<Seq>(obj, whole, replaced);
    if (!list) return obj;
    PyObject *tested = obj;
    if (hold(held, list)) {
      tested = list;
      if (replaced) obj = list;
    }
    Py_DECREF(list);
    return plain && !replaced ? obj : tested;
  }

  // The key and the value of an item of a dict's items(), in the forms the
  // pair conversion takes: a tuple of two, or any other sequence of two
  // (new references; each part is read once). False for anything else.
  SWIGINTERN bool pair_parts(PyObject *item, PyObject *&key, PyObject *&value) {
    key = value = 0;
    if (PyTuple_Check(item)) {
      if (PyTuple_GET_SIZE(item) != 2) return false;
      key = PyTuple_GET_ITEM(item, 0);
      value = PyTuple_GET_ITEM(item, 1);
      Py_INCREF(key);
      Py_INCREF(value);
      return true;
    }
    if (!PySequence_Check(item) || PySequence_Size(item) != 2) return false;
    key = PySequence_GetItem(item, 0);
    value = key ? PySequence_GetItem(item, 1) : 0;
    if (!value) Py_CLEAR(key);
    return value != 0;
  }

  // A dict given for a map of sequences: a dict of the same items, each value
  // that is no list, tuple or wrapped object read into the list of its items,
  // which the check and the conversion both read (a one-shot iterator is so
  // walked once, and judged by its items), whatever form of pair the item
  // comes in, and a key that items() gives again judged by its value too.
  // obj stays when its items cannot be read so; a pair that raises while it
  // is read fails the test.
  template <class Map> void read_values(read_arguments &held, PyObject *&obj) {
    typedef typename Map::mapped_type value;
    PyObject *items = PyObject_CallMethod(obj, "items", NULL);
    PyObject *iter = items ? PyObject_GetIter(items) : 0;
    PyObject *dict = iter ? PyDict_New() : 0;
    Py_ssize_t count = 0;
    bool ok = dict != 0;
    while (ok) {
      PyObject *item = PyIter_Next(iter);
      if (!item) break;
      PyObject *k, *v;
      ok = pair_parts(item, k, v);
      Py_DECREF(item);
      if (!ok) {
        // A pair that raised while it was read fails the test (read again
        // by the pair conversion, a key that raises is a null object): the
        // dict in obj's place holds one key that no test accepts.
        if (PyErr_Occurred()) {
          PyErr_Clear();
          PyDict_Clear(dict);
          ok = PyDict_SetItem(dict, read_failed(), read_failed()) == 0;
          count = 1;
        }
        break;
      }
      PyObject *list = 0;
      bool replaced = true;
      if (to_read(v, true)) list = read_list<value>(v, true, replaced);
      int seen = PyDict_Contains(dict, k);
      if (seen > 0) {
        // A key that comes again (items() of a dict subclass): its value is
        // judged as the others are, and the map keeps the first. One that
        // fails leaves the dict one key that no test accepts.
        if (!swig::check<value>(list ? list : v)) {
          PyErr_Clear();
          PyDict_Clear(dict);
          ok = PyDict_SetItem(dict, read_failed(), read_failed()) == 0;
          count = 1;
          seen = -1;
        }
      } else {
        ok = seen == 0 && PyDict_SetItem(dict, k, list ? list : v) == 0;
        ++count;
      }
      Py_XDECREF(list);
      Py_DECREF(k);
      Py_DECREF(v);
      if (seen < 0) break;
    }
    ok = ok && !PyErr_Occurred() && PyDict_Size(dict) == count;
    PyErr_Clear();
    if (ok && hold(held, dict)) obj = dict;
    Py_XDECREF(dict);
    Py_XDECREF(iter);
    Py_XDECREF(items);
  }

  template <unsigned Rules = 0, class Seq> int check_read(read_arguments &held, PyObject *&obj, Seq **seq) {
    if constexpr (read_kind<Seq>::sequence) {
      typedef swig::traits_asptr_stdseq<Seq> traits;
      if (obj && !seq) {
        if (traits::is_wrapped(obj)) return traits::as_wrapped(obj, seq);
        PyObject *tested = read_argument<Seq>(held, obj, !(Rules & check_rule::read_twice));
        return traits::check(tested, Rules) ? SWIG_OK : SWIG_ERROR;
      }
    }
    if constexpr (read_kind<Seq>::map) {
      if (obj && !seq && PyDict_Check(obj)) read_values<Seq>(held, obj);
    }
    return swig::asptr(obj, seq);
  }
}
%}
