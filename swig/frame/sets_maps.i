// Positions in sets and maps. An iterator of a set or map stands on a tree
// node, whose element never moves: it keeps the key of that element and
// finds it again before each use, so it refuses once the element was
// removed. A reverse iterator designates the element before its base: it
// keeps that element's key and node and, while the element is in the tree,
// takes the node after it as its base again, whatever happened to its old
// base; at the reverse end it keeps the key of its base. The range of
// either is what the tree holds now. Positions given to insert and erase
// are positions of the same container (erase: on an element).
%fragment("vantrel_tree_positions", "header", fragment="SwigPyIterator") %{
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <type_traits>

namespace swig {
  template <class It> struct is_reverse : std::false_type {};
  template <class It> struct is_reverse<std::reverse_iterator<It> > : std::true_type {};

  template <class V> struct tree_key {
    typedef V type;
    static const V &of(const V &v) { return v; }
  };
  template <class K, class V> struct tree_key<std::pair<const K, V> > {
    typedef K type;
    static const K &of(const std::pair<const K, V> &v) { return v.first; }
  };
  // What finds a tree position again: the key of the element stood on (a
  // reverse iterator: the element it designates, and its node); none at the
  // end, and a reverse iterator at the reverse end keeps its base's key
  // (none: the end).
  template <class K, class Node> struct tree_marks {
    std::optional<K> element;
    Node node;
    std::optional<K> base;
  };
  // A sequence's iterator keeps no marks.
  template <class It, bool random_access> struct tree_marks_of {
    struct type {};
  };
  template <class It> struct tree_marks_of<It, false> {
    typedef tree_marks<typename tree_key<typename std::iterator_traits<It>::value_type>::type, It> type;
  };
  template <class It> struct tree_marks_of<std::reverse_iterator<It>, false> {
    typedef tree_marks<typename tree_key<typename std::iterator_traits<It>::value_type>::type, It> type;
  };
}

namespace vantrel {
  template <class C> bool owned_by(swig::SwigPyIterator *it, const C *c);

  // Sets and maps: the marks of a position, and finding it again in the
  // tree as it is now. Nodes are compared, never read, until the tree has
  // handed them out again.
  template <class C, class It, class M>
  void save_key(const void *c, const It &at, M &marks) {
    typedef typename C::const_iterator const_iterator;
    typedef swig::tree_key<typename C::value_type> key;
    const C *cc = static_cast<const C *>(c);
    marks.element.reset();
    marks.base.reset();
    if constexpr (swig::is_reverse<It>::value) {
      typename It::iterator_type base = at.base();
      if (const_iterator(base) != cc->begin()) {
        marks.node = std::prev(base);
        marks.element = key::of(*marks.node);
      } else if (const_iterator(base) != cc->end()) {
        marks.base = key::of(*base);
      }
    } else if (const_iterator(at) != cc->end()) {
      marks.element = key::of(*at);
    }
  }
  template <class C, class It, class M>
  bool find_key(const void *c, It &at, const M &marks) {
    typedef typename C::const_iterator const_iterator;
    const C *cc = static_cast<const C *>(c);
    if constexpr (swig::is_reverse<It>::value) {
      if (marks.element) {
        if (cc->find(*marks.element) != const_iterator(marks.node)) return false;
        at = It(std::next(marks.node));
        return true;
      }
      const_iterator base(at.base());
      return marks.base ? cc->find(*marks.base) == base : base == cc->end();
    } else {
      const_iterator pos(at);
      return marks.element ? cc->find(*marks.element) == pos : pos == cc->end();
    }
  }
  template <class C, class It>
  void tree_range(const void *c, It &first, It &last) {
    C *cc = static_cast<C *>(const_cast<void *>(c));
    if constexpr (swig::is_reverse<It>::value) {
      first = It(cc->rbegin());
      last = It(cc->rend());
    } else {
      first = It(cc->begin());
      last = It(cc->end());
    }
  }
  template <class C, class T> void watch_tree(T *t) {
    typedef typename T::out_iterator It;
    t->watch_element(&save_key<C, It, typename T::marks_type>, &find_key<C, It, typename T::marks_type>,
                     &tree_range<C, It>);
  }
  template <class T, class K, class Cmp, class A> void watch_element(T *t, std::set<K, Cmp, A> *) {
    watch_tree<std::set<K, Cmp, A> >(t);
  }
  template <class T, class K, class V, class Cmp, class A> void watch_element(T *t, std::map<K, V, Cmp, A> *) {
    watch_tree<std::map<K, V, Cmp, A> >(t);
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
}
%}
