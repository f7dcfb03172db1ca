#pragma once
// An immutable ordered map: a balanced (AVL) tree whose insertions copy only the path to the
// changed key and share every other node. Lookup and insertion cost O(log n); copying a map is
// O(1). The tree's height is logarithmic, so the recursive operations stay shallow.
// Removal, like insertion, copies only the path to the removed key.
// A value other than a small trivially copyable one is held once, in a box counted by `LocalRc`,
// so that the nodes an insertion or a rebalancing copies share it instead of copying it: the copied
// path is about log n nodes long, and a value (a constraint with its context, say) may be costly to
// copy and to drop.
// Nodes are shared by `LocalRc` handles, counted without atomic instructions: a map and every map
// that shares its nodes must be used by one thread at a time (see Data/LocalRc.hpp).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Data/LocalRc.hpp"

namespace quorlan {

template <class K, class V>
class PersistentMap {
  static constexpr bool valuesShared = !(std::is_trivially_copyable_v<V> && sizeof(V) <= 2 * sizeof(void*));

  // A value held once and shared by the nodes that hold it.
  struct Box {
    explicit Box(V&& v) : value(std::move(v)) {}
    mutable std::uint32_t holders = 0;
    V value;
  };
  using Stored = std::conditional_t<valuesShared, LocalRc<const Box>, V>;

 public:
  // How a value is held in a node: a counted handle to its box, or the small value itself.
  using StoredValue = Stored;

  // A held value handed over as a plain pointer that keeps the count it had, and taken back as a
  // handle; for an undo log, which keeps values of many types. Each pointer released is adopted
  // exactly once.
  static void* releaseStored(Stored held)
    requires valuesShared
  {
    const Box* box = held.get();
    ++box->holders;  // the count `held` gives up as it goes
    return const_cast<Box*>(box);
  }
  static Stored adoptStored(void* released)
    requires valuesShared
  {
    Box* box = static_cast<Box*>(released);
    Stored held(box);
    --box->holders;  // the count the pointer kept
    return held;
  }

 private:

  struct Node {
    // Built in place, without a temporary node to move from and destroy.
    Node(K k, Stored v, LocalRc<const Node> l, LocalRc<const Node> r, int h, std::size_t s)
        : key(std::move(k)), value(std::move(v)), left(std::move(l)), right(std::move(r)), height(h), size(s) {}
    K key;
    Stored value;
    LocalRc<const Node> left;
    LocalRc<const Node> right;
    int height;
    // The maps and nodes that hold this node, kept by their handles.
    mutable std::uint32_t holders = 0;
    std::size_t size;
  };
  using Ptr = LocalRc<const Node>;

 public:
  PersistentMap() = default;

  bool empty() const { return !root_; }
  // The number of nodes on the longest path from the root: at most about 1.44 log2(size).
  int height() const { return heightOf(root_); }
  std::size_t size() const { return root_ ? root_->size : 0; }

  // The value under `key`, or nullptr. The pointer lives as long as any map sharing the node.
  const V* find(const K& key) const {
    const Node* n = findNode(key);
    return n ? &valueOf(*n) : nullptr;
  }

  // This map with `value` under `key`, replacing any value already there; this map is unchanged.
  PersistentMap insert(K key, V value) const {
    return PersistentMap(insertAt(root_, std::move(key), store(std::move(value))));
  }

  // Whether both maps are the very same tree (so certainly equal), as copies of one map are.
  bool sameTree(const PersistentMap& other) const { return root_ == other.root_; }

  // This map without `key`; the same map (sharing everything) when the key is absent.
  PersistentMap erase(const K& key) const {
    if (!find(key)) return *this;
    return PersistentMap(eraseAt(root_, key));
  }

  // `m.insertInPlace(k, v)` and `m.eraseInPlace(k)` leave `m` what `m = m.insert(k, v)` and
  // `m = m.erase(k)` give, and every other map unchanged. The nodes of the path that only this map
  // holds are changed in place; from the first node another map shares, the path is copied. A map
  // that is changed again and again without being copied in between (the checker's state between
  // two trials) then allocates and frees no node for the change, where copying the path costs
  // about log n nodes each time.
  void insertInPlace(K key, V value) { insertInto(root_, std::move(key), store(std::move(value))); }
  void eraseInPlace(const K& key) {
    if (find(key)) eraseFrom(root_, key);
  }

  // The value under `key` as the map holds it, or nothing; with `exchangeStored`, this lets an undo
  // log keep a replaced value without copying it.
  std::optional<Stored> storedAt(const K& key) const {
    const Node* n = findNode(key);
    return n ? std::optional<Stored>(n->value) : std::nullopt;
  }
  // Puts the held value `slot` under `key` (removes the key when `slot` is empty) and leaves in
  // `slot` what was there before, changing in place what only this map holds.
  void exchangeStored(const K& key, std::optional<Stored>& slot) {
    std::optional<Stored> before = storedAt(key);
    if (slot)
      insertInto(root_, key, std::move(*slot));
    else if (before)
      eraseFrom(root_, key);
    slot = std::move(before);
  }

  // The value under `key` for a change in place, when nothing but this map can see it: every node
  // on the path to it, and the value itself, held by this map alone. Otherwise, or when the key is
  // absent, nullptr.
  V* exclusiveValue(const K& key) {
    const Ptr* slot = &root_;
    while (*slot) {
      if (slot->use_count() != 1) return nullptr;
      Node& n = owned(*slot);
      if (key < n.key) {
        slot = &n.left;
      } else if (n.key < key) {
        slot = &n.right;
      } else if constexpr (valuesShared) {
        // Boxes are made non-const (`store`), so that a value held once may be changed.
        return n.value.use_count() == 1 ? &const_cast<Box*>(n.value.get())->value : nullptr;
      } else {
        return &n.value;
      }
    }
    return nullptr;
  }

  // The entry with the smallest key, or nullptr for the empty map.
  std::pair<const K*, const V*> first() const {
    const Node* n = root_.get();
    if (!n) return {nullptr, nullptr};
    while (n->left) n = n->left.get();
    return {&n->key, &valueOf(*n)};
  }

  // The entry with the largest key, or nullptrs for the empty map.
  std::pair<const K*, const V*> last() const {
    const Node* n = root_.get();
    if (!n) return {nullptr, nullptr};
    while (n->right) n = n->right.get();
    return {&n->key, &valueOf(*n)};
  }

  // Calls f(key, value) for every entry in ascending key order.
  template <class F>
  void forEach(F&& f) const {
    findFirst([&](const K& k, const V& v) {
      f(k, v);
      return false;
    });
  }

  // The first entry in ascending key order for which `pred(key, value)` holds, or nullptrs; the
  // entries after it are not visited.
  template <class P>
  std::pair<const K*, const V*> findFirst(P&& pred) const {
    std::vector<const Node*> stack;
    const Node* n = root_.get();
    while (n || !stack.empty()) {
      while (n) {
        stack.push_back(n);
        n = n->left.get();
      }
      n = stack.back();
      stack.pop_back();
      if (pred(n->key, valueOf(*n))) return {&n->key, &valueOf(*n)};
      n = n->right.get();
    }
    return {nullptr, nullptr};
  }

  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(size());
    forEach([&](const K& k, const V&) { out.push_back(k); });
    return out;
  }

  // The number of entries whose key is below `key`, counted down one path: O(log n).
  std::size_t countBelow(const K& key) const {
    std::size_t count = 0;
    for (const Node* n = root_.get(); n;) {
      if (n->key < key) {
        count += sizeOf(n->left) + 1;
        n = n->right.get();
      } else {
        n = n->left.get();
      }
    }
    return count;
  }

 private:
  explicit PersistentMap(Ptr root) : root_(std::move(root)) {}

  const Node* findNode(const K& key) const {
    const Node* n = root_.get();
    while (n) {
      if (key < n->key)
        n = n->left.get();
      else if (n->key < key)
        n = n->right.get();
      else
        return n;
    }
    return nullptr;
  }

  static const V& valueOf(const Node& n) {
    if constexpr (valuesShared)
      return n.value->value;
    else
      return n.value;
  }
  static Stored store(V&& value) {
    if constexpr (valuesShared)
      return LocalRc<const Box>::make(std::move(value));
    else
      return value;
  }

  static int heightOf(const Ptr& n) { return n ? n->height : 0; }
  static std::size_t sizeOf(const Ptr& n) { return n ? n->size : 0; }

  static Ptr make(K key, Stored value, Ptr left, Ptr right) {
    int h = 1 + std::max(heightOf(left), heightOf(right));
    std::size_t s = 1 + sizeOf(left) + sizeOf(right);
    // Built as a non-const node, so that the in-place operations may change it while only one
    // map holds it.
    return Ptr::make(std::move(key), std::move(value), std::move(left), std::move(right), h, s);
  }
  // The node of a slot that nothing else holds, for a change in place.
  static Node& owned(const Ptr& n) { return const_cast<Node&>(*n); }

  // The parts are taken by value and moved on, so that a subtree just built (the result of a
  // recursive insertion or removal) is handed to its new parent without a reference-count round trip.
  static Ptr rotateRight(K key, Stored value, Ptr left, Ptr right) {
    // left's right subtree moves under the old root.
    return make(left->key, left->value, left->left, make(std::move(key), std::move(value), left->right, std::move(right)));
  }
  static Ptr rotateLeft(K key, Stored value, Ptr left, Ptr right) {
    return make(right->key, right->value, make(std::move(key), std::move(value), std::move(left), right->left),
                right->right);
  }

  static Ptr balance(K key, Stored value, Ptr left, Ptr right) {
    int diff = heightOf(left) - heightOf(right);
    if (diff > 1) {
      if (heightOf(left->left) < heightOf(left->right)) {
        Ptr newLeft = rotateLeft(left->key, left->value, left->left, left->right);
        return rotateRight(std::move(key), std::move(value), std::move(newLeft), std::move(right));
      }
      return rotateRight(std::move(key), std::move(value), std::move(left), std::move(right));
    }
    if (diff < -1) {
      if (heightOf(right->right) < heightOf(right->left)) {
        Ptr newRight = rotateRight(right->key, right->value, right->left, right->right);
        return rotateLeft(std::move(key), std::move(value), std::move(left), std::move(newRight));
      }
      return rotateLeft(std::move(key), std::move(value), std::move(left), std::move(right));
    }
    return make(std::move(key), std::move(value), std::move(left), std::move(right));
  }

  static Ptr insertAt(const Ptr& n, K key, Stored value) {
    if (!n) return make(std::move(key), std::move(value), nullptr, nullptr);
    if (key < n->key) return balance(n->key, n->value, insertAt(n->left, std::move(key), std::move(value)), n->right);
    if (n->key < key) return balance(n->key, n->value, n->left, insertAt(n->right, std::move(key), std::move(value)));
    return make(std::move(key), std::move(value), n->left, n->right);
  }

  // The tree without its smallest entry, which is written to `key` and `value`.
  static Ptr eraseMin(const Ptr& n, K& key, Stored& value) {
    if (!n->left) {
      key = n->key;
      value = n->value;
      return n->right;
    }
    Ptr left = eraseMin(n->left, key, value);
    return balance(n->key, n->value, std::move(left), n->right);
  }

  // `key` is known to be present.
  static Ptr eraseAt(const Ptr& n, const K& key) {
    if (key < n->key) return balance(n->key, n->value, eraseAt(n->left, key), n->right);
    if (n->key < key) return balance(n->key, n->value, n->left, eraseAt(n->right, key));
    if (!n->left) return n->right;
    if (!n->right) return n->left;
    K k = n->key;
    Stored v = n->value;
    Ptr right = eraseMin(n->right, k, v);
    return balance(std::move(k), std::move(v), n->left, std::move(right));
  }

  // The slot's node, whose parent only this map holds, rebalanced or brought up to date after one
  // of its subtrees changed, as `balance` would rebuild it.
  static void rebalanceInPlace(Ptr& n) {
    Node& node = owned(n);
    const int diff = heightOf(node.left) - heightOf(node.right);
    if (diff > 1 || diff < -1) {
      if (!rotateInPlace(n, diff > 1))
        n = balance(std::move(node.key), std::move(node.value), std::move(node.left), std::move(node.right));
      return;
    }
    refresh(node);
  }

  static void refresh(Node& node) {
    node.height = 1 + std::max(heightOf(node.left), heightOf(node.right));
    node.size = 1 + sizeOf(node.left) + sizeOf(node.right);
  }

  // The rotation `balance` makes at the slot's node, which only this map holds (it is too heavy on
  // the left when `leftHeavy`), made by relinking nodes when the nodes it moves are held by this map
  // alone too; false, with nothing changed, when one of them is shared.
  static bool rotateInPlace(Ptr& n, bool leftHeavy) {
    Node& node = owned(n);
    Ptr& child = leftHeavy ? node.left : node.right;
    if (child.use_count() != 1) return false;
    Node& c = owned(child);
    const bool inner = leftHeavy ? heightOf(c.left) < heightOf(c.right) : heightOf(c.right) < heightOf(c.left);
    if (inner) {
      // The double rotation: the child's inner grandchild rises to the top.
      Ptr& grand = leftHeavy ? c.right : c.left;
      if (grand.use_count() != 1) return false;
      rotate(child, !leftHeavy);
    }
    rotate(n, leftHeavy);
    return true;
  }
  // A single rotation at the slot (to the right when `right`: the left child rises), both nodes held
  // by this map alone.
  static void rotate(Ptr& n, bool right) {
    Node& node = owned(n);
    Ptr up = std::move(right ? node.left : node.right);
    Node& u = owned(up);
    (right ? node.left : node.right) = std::move(right ? u.right : u.left);
    refresh(node);
    (right ? u.right : u.left) = std::move(n);
    refresh(u);
    n = std::move(up);
  }

  // What a change in place did to a subtree: nothing but values changed, or it gained or lost an
  // entry while keeping its height, or its height changed too. Only in the last case can a node
  // above need a rotation; in the second its size alone changes.
  enum class Reshaped { no, size, height };

  // The change to the subtree that held `height` and `size` entries and now is `n`.
  static Reshaped reshaping(const Ptr& n, int height, std::size_t size) {
    if (sizeOf(n) == size) return Reshaped::no;
    return heightOf(n) == height ? Reshaped::size : Reshaped::height;
  }
  // The node of the slot `n` after its subtree changed as `below` says; how `n` itself changed.
  static Reshaped settle(Ptr& n, Reshaped below) {
    if (below == Reshaped::no) return below;
    Node& node = owned(n);
    if (below == Reshaped::size) {
      node.size = 1 + sizeOf(node.left) + sizeOf(node.right);
      return below;
    }
    const int height = node.height;
    rebalanceInPlace(n);
    return heightOf(n) == height ? Reshaped::size : Reshaped::height;
  }

  // `n = insertAt(n, key, value)`, changing in place the nodes held by `n` alone.
  static Reshaped insertInto(Ptr& n, K key, Stored value) {
    if (!n || n.use_count() != 1) {
      const int height = heightOf(n);
      const std::size_t size = sizeOf(n);
      n = insertAt(n, std::move(key), std::move(value));
      return reshaping(n, height, size);
    }
    Node& node = owned(n);
    Reshaped below;
    if (key < node.key) {
      below = insertInto(node.left, std::move(key), std::move(value));
    } else if (node.key < key) {
      below = insertInto(node.right, std::move(key), std::move(value));
    } else {
      node.key = std::move(key);
      node.value = std::move(value);
      return Reshaped::no;
    }
    return settle(n, below);
  }

  // `n = eraseMin(n, key, value)`, changing in place the nodes held by `n` alone.
  static Reshaped eraseMinFrom(Ptr& n, K& key, Stored& value) {
    const int height = heightOf(n);
    const std::size_t size = sizeOf(n);
    if (n.use_count() != 1) {
      n = eraseMin(n, key, value);
      return reshaping(n, height, size);
    }
    Node& node = owned(n);
    if (!node.left) {
      key = std::move(node.key);
      value = std::move(node.value);
      Ptr right = std::move(node.right);
      n = std::move(right);
      return reshaping(n, height, size);
    }
    return settle(n, eraseMinFrom(node.left, key, value));
  }

  // `n = eraseAt(n, key)`, changing in place the nodes held by `n` alone; `key` is present.
  static Reshaped eraseFrom(Ptr& n, const K& key) {
    const int height = heightOf(n);
    const std::size_t size = sizeOf(n);
    if (n.use_count() != 1) {
      n = eraseAt(n, key);
      return reshaping(n, height, size);
    }
    Node& node = owned(n);
    if (key < node.key) return settle(n, eraseFrom(node.left, key));
    if (node.key < key) return settle(n, eraseFrom(node.right, key));
    if (!node.left || !node.right) {
      Ptr child = std::move(node.left ? node.left : node.right);
      n = std::move(child);
      return reshaping(n, height, size);
    }
    K k = node.key;
    Stored v = node.value;
    Reshaped below = eraseMinFrom(node.right, k, v);
    node.key = std::move(k);
    node.value = std::move(v);
    return settle(n, below);
  }

  Ptr root_;
};

}  // namespace quorlan
