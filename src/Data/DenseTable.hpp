#pragma once
// `DenseTable<V>`: a persistent table keyed by natural numbers, for keys handed out in increasing
// order from a counter (metas, insertion numbers, identifiers), each key present or absent.
//
// A tree of 32-way nodes indexed by the key's digits in base 32, whose leaves hold the values
// themselves: lookup walks about log32 n nodes, and keys made close together share a leaf. Each
// node keeps a bit per child (or leaf slot) that holds something, so the first and last entries are
// reached in one walk down, and a node left empty is freed: a table whose front is erased over and
// over (a queue) neither scans nor keeps what was erased before.
//
// Copying a table is O(1): the copies share every node. Changing an entry changes in place the
// nodes only this table holds and copies the others on the path to it, so copies never see each
// other's changes. Changes may be recorded in an undo log (Data/UndoLog.hpp) to be taken back.
// Nodes are counted by `LocalRc`: the table and its copies must be used by one thread at a time.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "Data/LocalRc.hpp"
#include "Data/UndoLog.hpp"

namespace quorlan {

template <class V>
class DenseTable {
  static constexpr unsigned bits = 5;
  static constexpr std::size_t width = std::size_t{1} << bits;
  static constexpr std::int64_t mask = static_cast<std::int64_t>(width) - 1;
  // Enough inner levels for every natural 64-bit key.
  static constexpr unsigned maxLevels = (63 + bits - 1) / bits - 1;

  struct Node {
    explicit Node(bool l) : leaf(l) {}
    // A copy starts without holders: its handles count them.
    Node(const Node& other) : present(other.present), leaf(other.leaf) {}
    Node& operator=(const Node&) = delete;
    mutable std::uint32_t holders = 0;
    std::uint32_t present = 0;  // bit i: child i, or slot i of a leaf, holds an entry
    bool leaf;
    static void freeLast(const Node* n) noexcept;
  };
  using Ptr = LocalRc<const Node>;
  struct Inner : Node {
    Inner() : Node(false) {}
    std::array<Ptr, width> kids;
  };
  // The slots are raw storage, a value living in each slot whose bit is set.
  struct Leaf : Node {
    Leaf() : Node(true) {}
    Leaf(const Leaf& other) : Node(other) {
      for (std::uint32_t b = this->present; b != 0; b &= b - 1) {
        const unsigned i = static_cast<unsigned>(std::countr_zero(b));
        new (raw(i)) V(*other.at(i));
      }
    }
    ~Leaf() {
      for (std::uint32_t b = this->present; b != 0; b &= b - 1) at(static_cast<unsigned>(std::countr_zero(b)))->~V();
    }
    void* raw(unsigned i) { return storage + i * sizeof(V); }
    V* at(unsigned i) { return std::launder(reinterpret_cast<V*>(raw(i))); }
    const V* at(unsigned i) const {
      return std::launder(reinterpret_cast<const V*>(storage + i * sizeof(V)));
    }
    alignas(V) unsigned char storage[width * sizeof(V)];
  };

 public:
  // An entry: its key and value, or a null value for none.
  struct Entry {
    std::int64_t key = 0;
    const V* value = nullptr;
    explicit operator bool() const { return value != nullptr; }
  };

  DenseTable() = default;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // Whether both are copies of one table (so certainly equal).
  bool sameTree(const DenseTable& other) const { return root_ == other.root_ && size_ == other.size_; }

  // The key's value, or nullptr. The pointer lives as long as any table sharing the leaf.
  const V* find(std::int64_t k) const {
    if (!fits(k) || !root_) return nullptr;
    const Node* n = root_.get();
    for (unsigned level = levels_; level > 0; --level) {
      n = static_cast<const Inner*>(n)->kids[index(k, level)].get();
      if (!n) return nullptr;
    }
    const unsigned i = index(k, 0);
    return (n->present >> i) & 1 ? static_cast<const Leaf*>(n)->at(i) : nullptr;
  }

  // The key's value for a change in place, when nothing but this table can see it (every node on the
  // path held by this table alone); otherwise, or when the key is absent, nullptr.
  V* exclusiveValue(std::int64_t k) {
    if (!root_ || !fits(k)) return nullptr;
    const Ptr* p = &root_;
    for (unsigned level = levels_; level > 0; --level) {
      if (p->use_count() != 1) return nullptr;
      p = &static_cast<const Inner*>(p->get())->kids[index(k, level)];
      if (!*p) return nullptr;
    }
    if (p->use_count() != 1) return nullptr;
    const unsigned i = index(k, 0);
    if (!(((*p)->present >> i) & 1)) return nullptr;
    // Nodes are built non-const, so one held by this table alone may be changed.
    return const_cast<Leaf&>(static_cast<const Leaf&>(**p)).at(i);
  }

  DenseTable insert(std::int64_t k, V v) const {
    DenseTable out = *this;
    out.insertInPlace(k, std::move(v));
    return out;
  }
  DenseTable erase(std::int64_t k) const {
    DenseTable out = *this;
    out.eraseInPlace(k);
    return out;
  }

  // `t = t.insert(k, v)` and `t = t.erase(k)`, changing in place what no other table shares; each
  // recorded in `log` when one is given. Keys are natural numbers.
  void insertInPlace(std::int64_t k, const V& v, UndoLog* log = nullptr) { insertInPlace(k, V(v), log); }
  void insertInPlace(std::int64_t k, V&& v, UndoLog* log = nullptr) {
    Leaf& leaf = leafFor(k);
    const unsigned i = index(k, 0);
    if ((leaf.present >> i) & 1) {
      V& here = *leaf.at(i);
      if (log)
        log->saveExchange<V, &DenseTable::exchange>(this, k, std::exchange(here, std::move(v)));
      else
        here = std::move(v);
      return;
    }
    new (leaf.raw(i)) V(std::move(v));
    leaf.present |= std::uint32_t{1} << i;
    ++size_;
    if (log) log->saveExchange<V, &DenseTable::exchange>(this, k, std::nullopt);
  }
  void eraseInPlace(std::int64_t k, UndoLog* log = nullptr) {
    if (!find(k)) return;
    std::optional<V> old = take(k);
    if (log) log->saveExchange<V, &DenseTable::exchange>(this, k, std::move(old));
  }
  // `change(value)` made to the key's value in place (a copy of it kept in `log` when one is given);
  // a missing key leaves the table unchanged.
  template <class F>
  void modifyInPlace(std::int64_t k, F&& change, UndoLog* log = nullptr) {
    if (!find(k)) return;
    V& here = ownedValue(k);
    if (log) log->saveExchange<V, &DenseTable::exchange>(this, k, std::optional<V>(here));
    change(here);
  }

  // The entries with the smallest and the largest key; none for the empty table. One walk down.
  Entry first() const { return edge(false); }
  Entry last() const { return edge(true); }

  // f(key, value) in ascending key order.
  template <class F>
  void forEach(F&& f) const {
    findFirst([&](std::int64_t k, const V& v) {
      f(k, v);
      return false;
    });
  }
  // The first entry in ascending key order for which pred(key, value) holds; nothing after it is
  // visited.
  template <class P>
  Entry findFirst(P&& pred) const {
    Entry found;
    if (root_) visit(root_.get(), levels_, 0, pred, found);
    return found;
  }

 private:
  static std::size_t index(std::int64_t k, unsigned level) {
    return static_cast<std::size_t>((k >> (bits * level)) & mask);
  }
  // Whether the key is within what the current levels reach.
  bool fits(std::int64_t k) const { return (static_cast<std::uint64_t>(k) >> reach_) == 0; }
  void setLevels(unsigned levels) {
    levels_ = levels;
    reach_ = std::min(bits * (levels + 1), 63u);
  }

  Entry edge(bool largest) const {
    if (!root_) return {};
    const Node* n = root_.get();
    std::int64_t k = 0;
    for (unsigned level = levels_;; --level) {
      const unsigned i = largest ? 31u - static_cast<unsigned>(std::countl_zero(n->present))
                                 : static_cast<unsigned>(std::countr_zero(n->present));
      k |= static_cast<std::int64_t>(i) << (bits * level);
      if (level == 0) return {k, static_cast<const Leaf*>(n)->at(i)};
      n = static_cast<const Inner*>(n)->kids[i].get();
    }
  }

  template <class P>
  static bool visit(const Node* n, unsigned level, std::int64_t base, P& pred, Entry& found) {
    for (std::uint32_t b = n->present; b != 0; b &= b - 1) {
      const unsigned i = static_cast<unsigned>(std::countr_zero(b));
      const std::int64_t k = base + (static_cast<std::int64_t>(i) << (bits * level));
      if (level == 0) {
        const V& v = *static_cast<const Leaf*>(n)->at(i);
        if (pred(k, v)) {
          found = {k, &v};
          return true;
        }
      } else if (visit(static_cast<const Inner*>(n)->kids[i].get(), level - 1, k, pred, found)) {
        return true;
      }
    }
    return false;
  }

  // The node of the handle, held by it alone: made when missing, copied when shared.
  static Node& own(Ptr& p, bool leaf) {
    if (!p)
      p = leaf ? Ptr(new Leaf()) : Ptr(new Inner());
    else if (p.use_count() != 1)
      p = leaf ? Ptr(new Leaf(*static_cast<const Leaf*>(p.get()))) : Ptr(new Inner(*static_cast<const Inner*>(p.get())));
    return const_cast<Node&>(*p);
  }

  // The leaf of key `k` (a natural number) for a change in place, the tree grown to reach it; the
  // nodes above it are marked as holding an entry, so one must be put in the leaf.
  Leaf& leafFor(std::int64_t k) {
    if (!root_) setLevels(0);
    while (!fits(k)) {
      if (root_) {
        Inner* up = new Inner();
        up->present = 1;
        up->kids[0] = std::move(root_);
        root_ = Ptr(up);
      }
      setLevels(levels_ + 1);
    }
    Ptr* p = &root_;
    for (unsigned level = levels_; level > 0; --level) {
      Inner& n = static_cast<Inner&>(own(*p, false));
      const std::size_t i = index(k, level);
      n.present |= std::uint32_t{1} << i;
      p = &n.kids[i];
    }
    return static_cast<Leaf&>(own(*p, true));
  }

  // The value of the present key `k`, for a change in place.
  V& ownedValue(std::int64_t k) {
    Ptr* p = &root_;
    for (unsigned level = levels_; level > 0; --level) p = &static_cast<Inner&>(own(*p, false)).kids[index(k, level)];
    return *static_cast<Leaf&>(own(*p, true)).at(index(k, 0));
  }

  // The value of the present key `k`, taken out; nodes left empty are freed.
  std::optional<V> take(std::int64_t k) {
    std::array<Ptr*, maxLevels + 1> path;
    Ptr* p = &root_;
    for (unsigned level = levels_; level > 0; --level) {
      path[level] = p;
      p = &static_cast<Inner&>(own(*p, false)).kids[index(k, level)];
    }
    path[0] = p;
    Leaf& leaf = static_cast<Leaf&>(own(*p, true));
    const unsigned i = index(k, 0);
    std::optional<V> out(std::move(*leaf.at(i)));
    leaf.at(i)->~V();
    leaf.present &= ~(std::uint32_t{1} << i);
    --size_;
    for (unsigned level = 0; level <= levels_ && (*path[level])->present == 0; ++level) {
      path[level]->reset();
      if (level < levels_) const_cast<Node&>(**path[level + 1]).present &= ~(std::uint32_t{1} << index(k, level + 1));
    }
    if (!root_) setLevels(0);
    return out;
  }

  // Puts `slot` under the key (removes the key when it is empty) and leaves there what was there.
  static void exchange(void* target, std::int64_t k, std::optional<V>& slot) {
    DenseTable& t = *static_cast<DenseTable*>(target);
    if (slot && t.find(k)) {
      std::swap(t.ownedValue(k), *slot);
      return;
    }
    std::optional<V> was = t.find(k) ? t.take(k) : std::nullopt;
    if (slot) t.insertInPlace(k, std::move(*slot));
    slot = std::move(was);
  }

  Ptr root_;
  std::size_t size_ = 0;
  unsigned levels_ = 0;  // the inner levels above the leaves
  unsigned reach_ = bits;  // the keys the levels reach are those below 2^reach_
};

template <class V>
void DenseTable<V>::Node::freeLast(const Node* n) noexcept {
  if (n->leaf)
    delete static_cast<const Leaf*>(n);
  else
    delete static_cast<const Inner*>(n);
}

// `table[key] = value` and `table` without `key`, each recorded in `log` when one is given.
template <class V>
void journaledInsert(UndoLog* log, DenseTable<V>& table, std::int64_t key, std::type_identity_t<V>&& value) {
  table.insertInPlace(key, std::move(value), log);
}
template <class V>
void journaledInsert(UndoLog* log, DenseTable<V>& table, std::int64_t key, const std::type_identity_t<V>& value) {
  table.insertInPlace(key, value, log);
}
template <class V>
void journaledErase(UndoLog* log, DenseTable<V>& table, std::int64_t key) {
  table.eraseInPlace(key, log);
}

}  // namespace quorlan
