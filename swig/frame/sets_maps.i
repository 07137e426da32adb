// Positions in sets and maps. An iterator of a set or map stands on a tree
// node, whose element never moves: it keeps the key of that element and
// finds it again before each use, so it refuses once the element was
// removed. Positions given to insert and erase are positions of the same
// container (erase: on an element).
%fragment("vantrel_tree_positions", "header", fragment="SwigPyIterator") %{
#include <iterator>
#include <map>
#include <optional>
#include <set>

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
}

namespace vantrel {
  template <class C> bool owned_by(swig::SwigPyIterator *it, const C *c);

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
