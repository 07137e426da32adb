// Positions in sets and maps. An iterator of a set or map stands on a tree
// node, whose element never moves: it keeps the key of that element and
// finds it again before each use, so it refuses once the element was
// removed. A reverse iterator stands on its base and designates the element
// before it: it keeps both keys, and refuses once either is gone. Positions
// given to insert and erase are positions of the same container (erase: on
// an element).
%fragment("vantrel_tree_positions", "header", fragment="SwigPyIterator") %{
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace swig {
  // Positions in sets and maps: the tree iterator an iterator stands on (a
  // reverse iterator's base), and the keys that find it again.
  template <class V> struct tree_key {
    typedef V type;
    static const V &of(const V &v) { return v; }
  };
  template <class K, class V> struct tree_key<std::pair<const K, V> > {
    typedef K type;
    static const K &of(const std::pair<const K, V> &v) { return v.first; }
  };
  template <class K> struct tree_marks {
    std::optional<K> at;       // the key of the node stood on; none: the end
    std::optional<K> element;  // a reverse iterator: the key of the element before it; none: the reverse end
  };
  template <class It, bool random_access> struct tree_position {
    typedef It node;
    typedef tree_marks<char> marks;
    enum { reverse = 0 };
    static const It &of(const It &it) { return it; }
  };
  template <class It> struct tree_position<It, false> {
    typedef It node;
    typedef tree_marks<typename tree_key<typename std::iterator_traits<It>::value_type>::type> marks;
    enum { reverse = 0 };
    static const It &of(const It &it) { return it; }
  };
  template <class It> struct tree_position<std::reverse_iterator<It>, false> {
    typedef It node;
    typedef tree_marks<typename tree_key<typename std::iterator_traits<It>::value_type>::type> marks;
    enum { reverse = 1 };
    static It of(const std::reverse_iterator<It> &it) { return it.base(); }
  };
}

namespace vantrel {
  template <class C> bool owned_by(swig::SwigPyIterator *it, const C *c);

  // Sets and maps: the keys of a position, and whether the container still
  // holds its elements there. The node stood on is found first, so the
  // element before it is looked at only while that node is live.
  template <class C, class T>
  void save_key(const void *c, const typename T::node_iterator &at, typename T::marks_type &marks) {
    typedef typename C::const_iterator const_iterator;
    typedef swig::tree_key<typename C::value_type> key;
    const C *cc = static_cast<const C *>(c);
    const_iterator pos(at);
    if (pos == cc->end()) marks.at.reset();
    else marks.at = key::of(*pos);
    if constexpr (T::position::reverse) {
      if (pos == cc->begin()) marks.element.reset();
      else marks.element = key::of(*std::prev(pos));
    }
  }
  template <class C, class T>
  bool find_key(const void *c, const typename T::node_iterator &at, const typename T::marks_type &marks) {
    typedef typename C::const_iterator const_iterator;
    const C *cc = static_cast<const C *>(c);
    const_iterator pos(at);
    if (!(marks.at ? cc->find(*marks.at) == pos : pos == cc->end())) return false;
    if constexpr (T::position::reverse) {
      if (marks.element) return pos != cc->begin() && cc->find(*marks.element) == std::prev(pos);
    }
    return true;
  }
  template <class T, class K, class Cmp, class A> void watch_element(T *t, std::set<K, Cmp, A> *) {
    typedef std::set<K, Cmp, A> C;
    t->watch_element(&save_key<C, T>, &find_key<C, T>);
  }
  template <class T, class K, class V, class Cmp, class A> void watch_element(T *t, std::map<K, V, Cmp, A> *) {
    typedef std::map<K, V, Cmp, A> C;
    t->watch_element(&save_key<C, T>, &find_key<C, T>);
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
