// Sequence arguments: how a sequence or set argument is tested by an
// overload dispatcher and converted by an entry.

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
