#pragma once
// Maps keyed by meta-variable: persistent (copying one is O(1)); every listing, fold and traversal
// runs in ascending meta order.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Data/PersistentMap.hpp"
#include "Data/UndoLog.hpp"
#include "Compile/Type/Meta/Set.hpp"
#include "Data/Meta.hpp"

namespace quorlan::typecheck {

// The operations a map keyed by metas derives from its own `find`, `forEach`, `size` and
// `insertInPlace`: both maps below take them from here. Results are built by inserting in place
// into fresh maps, in ascending meta order.
template <template <class> class Map, class V>
class MetaMapOps {
 public:
  static Map<V> singleton(MetaID m, V v) {
    Map<V> out;
    out.insertInPlace(m, std::move(v));
    return out;
  }
  // A meta listed twice keeps the later value.
  static Map<V> fromList(const std::vector<std::pair<MetaID, V>>& entries) {
    Map<V> out;
    for (const auto& [m, v] : entries) out.insertInPlace(m, v);
    return out;
  }

  std::optional<V> lookup(MetaID m) const {
    const V* v = self().find(m);
    return v ? std::optional<V>(*v) : std::nullopt;
  }
  bool member(MetaID m) const { return self().find(m) != nullptr; }

  template <class F>
  auto map(F&& f) const -> Map<std::decay_t<decltype(f(std::declval<const V&>()))>> {
    Map<std::decay_t<decltype(f(std::declval<const V&>()))>> out;
    self().forEach([&](MetaID m, const V& v) { out.insertInPlace(m, f(v)); });
    return out;
  }
  // A new map with the same metas, f applied to each value in ascending meta order.
  template <class F>
  auto traverse(F&& f) const {
    return map(std::forward<F>(f));
  }
  template <class P>
  Map<V> filter(P&& p) const {
    Map<V> out;
    self().forEach([&](MetaID m, const V& v) {
      if (p(v)) out.insertInPlace(m, v);
    });
    return out;
  }
  template <class P>
  std::pair<Map<V>, Map<V>> partition(P&& p) const {
    Map<V> yes, no;
    self().forEach([&](MetaID m, const V& v) { (p(v) ? yes : no).insertInPlace(m, v); });
    return {yes, no};
  }

  MetaSet keys() const {
    MetaSet out;
    self().forEach([&](MetaID m, const V&) { out.insertInPlace(m); });
    return out;
  }
  std::vector<std::pair<MetaID, V>> toList() const {
    std::vector<std::pair<MetaID, V>> out;
    out.reserve(self().size());
    self().forEach([&](MetaID m, const V& v) { out.emplace_back(m, v); });
    return out;
  }

 private:
  const Map<V>& self() const { return static_cast<const Map<V>&>(*this); }
};

template <class V>
class MetaMap : public MetaMapOps<MetaMap, V> {
 public:
  MetaMap() = default;

  // A meta listed again keeps f(new, old).
  template <class F>
  static MetaMap fromListWith(F&& f, const std::vector<std::pair<MetaID, V>>& entries) {
    MetaMap out;
    for (const auto& [m, v] : entries) out = out.insertWith(f, m, v);
    return out;
  }

  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }
  // The meta's value, or nullptr.
  const V* find(MetaID m) const { return map_.find(m.id); }

  MetaMap insert(MetaID m, V v) const { return MetaMap(map_.insert(m.id, std::move(v))); }
  template <class F>
  MetaMap insertWith(F&& f, MetaID m, V v) const {
    if (const V* old = find(m)) return insert(m, f(v, *old));
    return insert(m, std::move(v));
  }
  // A missing meta leaves the map unchanged.
  template <class F>
  MetaMap adjust(F&& f, MetaID m) const {
    const V* old = find(m);
    return old ? insert(m, f(*old)) : *this;
  }
  MetaMap erase(MetaID m) const { return MetaMap(map_.erase(m.id)); }
  // `m = m.insert(k, v)` and `m = m.adjust(f, k)`, changing in place what no other map shares.
  void insertInPlace(MetaID m, V v) { map_.insertInPlace(m.id, std::move(v)); }
  template <class F>
  void adjustInPlace(F&& f, MetaID m) {
    if (const V* old = find(m)) map_.insertInPlace(m.id, f(*old));
  }
  // The same, recording the change in `log` when one is given.
  void insertInPlace(MetaID m, V v, UndoLog* log) { journaledInsert(log, map_, m.id, std::move(v)); }
  template <class F>
  void adjustInPlace(F&& f, MetaID m, UndoLog* log) {
    if (const V* old = find(m)) insertInPlace(m, f(*old), log);
  }

  template <class F>
  auto mapMaybe(F&& f) const -> MetaMap<typename std::decay_t<decltype(f(std::declval<const V&>()))>::value_type> {
    MetaMap<typename std::decay_t<decltype(f(std::declval<const V&>()))>::value_type> out;
    forEach([&](MetaID m, const V& v) {
      if (auto w = f(v)) out = out.insert(m, std::move(*w));
    });
    return out;
  }
  // f(meta, value) in ascending meta order; effects happen in that order.
  template <class F>
  void forEach(F&& f) const {
    map_.forEach([&](std::int64_t k, const V& v) { f(MetaID(k), v); });
  }

  // The union: a meta in both keeps the left map's value.
  friend MetaMap operator|(const MetaMap& a, const MetaMap& b) {
    MetaMap out = b;
    a.forEach([&](MetaID m, const V& v) { out = out.insert(m, v); });
    return out;
  }

 private:
  explicit MetaMap(PersistentMap<std::int64_t, V> m) : map_(std::move(m)) {}
  PersistentMap<std::int64_t, V> map_;
};

// A map keyed by metas for keys that come in order from 0, as the checker numbers its metas: a
// persistent array, a tree of 32-way nodes whose leaves hold the values themselves. Lookup walks
// about log32 n nodes; changing an entry changes in place the nodes only this map holds and copies
// the others on the path to it (copying a map is O(1), and copies never see each other's changes).
// A meta missing from the map is an empty slot; slots are never given back, so a map over sparse
// keys spends a leaf on every run of 32 keys it touches.
// Nodes are counted by `LocalRc`: the map and its copies must be used by one thread at a time.
template <class V>
class MetaTable : public MetaMapOps<MetaTable, V> {
  static constexpr unsigned bits = 5;
  static constexpr std::size_t width = std::size_t{1} << bits;
  static constexpr std::int64_t mask = static_cast<std::int64_t>(width) - 1;

  struct Node {
    explicit Node(bool l) : leaf(l) {}
    mutable std::uint32_t holders = 0;
    bool leaf;
    static void freeLast(const Node* n) noexcept;
  };
  struct Inner : Node {
    Inner() : Node(false) {}
    std::array<LocalRc<const Node>, width> kids;
  };
  struct Leaf : Node {
    Leaf() : Node(true) {}
    std::array<std::optional<V>, width> slots;
  };
  using Ptr = LocalRc<const Node>;

 public:
  MetaTable() = default;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // The meta's value, or nullptr. The pointer lives as long as any map sharing the leaf.
  const V* find(MetaID m) const {
    const std::int64_t k = m.id;
    if (!root_ || k < 0 || k >= capacity()) return nullptr;
    const Node* n = root_.get();
    for (unsigned level = levels_; level > 0; --level) {
      n = static_cast<const Inner*>(n)->kids[index(k, level)].get();
      if (!n) return nullptr;
    }
    const std::optional<V>& slot = static_cast<const Leaf*>(n)->slots[index(k, 0)];
    return slot ? &*slot : nullptr;
  }

  MetaTable insert(MetaID m, V v) const {
    MetaTable out = *this;
    out.insertInPlace(m, std::move(v));
    return out;
  }
  // A missing meta leaves the map unchanged.
  template <class F>
  MetaTable adjust(F&& f, MetaID m) const {
    const V* old = find(m);
    return old ? insert(m, f(*old)) : *this;
  }
  MetaTable erase(MetaID m) const {
    MetaTable out = *this;
    out.eraseInPlace(m);
    return out;
  }

  // `t = t.insert(m, v)`, `t = t.adjust(f, m)` and `t = t.erase(m)`, changing in place what no other
  // map shares; each recorded in `log` when one is given. Keys are natural numbers.
  void insertInPlace(MetaID m, V v, UndoLog* log = nullptr) {
    std::optional<V>& slot = slotFor(m.id);
    if (!slot) ++size_;
    if (log)
      log->saveExchange<V, &MetaTable::exchange>(this, m.id, std::exchange(slot, std::move(v)));
    else
      slot = std::move(v);
  }
  template <class F>
  void adjustInPlace(F&& f, MetaID m, UndoLog* log = nullptr) {
    if (const V* old = find(m)) insertInPlace(m, f(*old), log);
  }
  // `change(value)` made to the meta's value in place (a copy of it kept in `log` when one is
  // given); a missing meta leaves the map unchanged.
  template <class F>
  void modifyInPlace(MetaID m, F&& change, UndoLog* log = nullptr) {
    if (!find(m)) return;
    std::optional<V>& slot = slotFor(m.id);
    if (log) log->saveExchange<V, &MetaTable::exchange>(this, m.id, slot);
    change(*slot);
  }
  void eraseInPlace(MetaID m, UndoLog* log = nullptr) {
    if (!find(m)) return;
    std::optional<V>& slot = slotFor(m.id);
    if (log) log->saveExchange<V, &MetaTable::exchange>(this, m.id, std::move(slot));
    slot.reset();
    --size_;
  }

  // f(meta, value) in ascending meta order; effects happen in that order.
  template <class F>
  void forEach(F&& f) const {
    if (root_) visit(root_.get(), levels_, 0, f);
  }

 private:
  std::int64_t capacity() const { return static_cast<std::int64_t>(width) << (bits * levels_); }
  static std::size_t index(std::int64_t k, unsigned level) {
    return static_cast<std::size_t>((k >> (bits * level)) & mask);
  }

  template <class F>
  static void visit(const Node* n, unsigned level, std::int64_t base, F& f) {
    if (level == 0) {
      const auto& slots = static_cast<const Leaf*>(n)->slots;
      for (std::size_t i = 0; i < width; ++i)
        if (slots[i]) f(MetaID(base + static_cast<std::int64_t>(i)), *slots[i]);
      return;
    }
    const auto& kids = static_cast<const Inner*>(n)->kids;
    for (std::size_t i = 0; i < width; ++i)
      if (kids[i]) visit(kids[i].get(), level - 1, base + (static_cast<std::int64_t>(i) << (bits * level)), f);
  }

  // The node of the slot, held by this map alone: made when missing, copied when shared.
  static Node& own(Ptr& p, bool leaf) {
    if (!p)
      p = leaf ? Ptr(new Leaf()) : Ptr(new Inner());
    else if (p.use_count() != 1)
      p = leaf ? Ptr(new Leaf(*static_cast<const Leaf*>(p.get()))) : Ptr(new Inner(*static_cast<const Inner*>(p.get())));
    // Nodes are built non-const, so one held by this map alone may be changed.
    return const_cast<Node&>(*p);
  }

  // The slot of key `k` (a natural number) for a change in place, the tree grown to reach it.
  std::optional<V>& slotFor(std::int64_t k) {
    if (!root_) levels_ = 0;
    while (k >= capacity()) {
      if (root_) {
        Inner* up = new Inner();
        up->kids[0] = std::move(root_);
        root_ = Ptr(up);
      }
      ++levels_;
    }
    Ptr* p = &root_;
    for (unsigned level = levels_; level > 0; --level) p = &static_cast<Inner&>(own(*p, false)).kids[index(k, level)];
    return static_cast<Leaf&>(own(*p, true)).slots[index(k, 0)];
  }

  // Puts `slot` under the key (removes the key when it is empty) and leaves there what was there.
  static void exchange(void* target, std::int64_t k, std::optional<V>& slot) {
    MetaTable& t = *static_cast<MetaTable*>(target);
    std::optional<V>& here = t.slotFor(k);
    t.size_ = t.size_ - (here ? 1 : 0) + (slot ? 1 : 0);
    std::swap(here, slot);
  }

  Ptr root_;
  std::size_t size_ = 0;
  unsigned levels_ = 0;  // the inner levels above the leaves
};

template <class V>
void MetaTable<V>::Node::freeLast(const Node* n) noexcept {
  if (n->leaf)
    delete static_cast<const Leaf*>(n);
  else
    delete static_cast<const Inner*>(n);
}

// For a meta in several maps the earliest map's value wins.
template <class V>
MetaMap<V> unions(const std::vector<MetaMap<V>>& maps) {
  MetaMap<V> out;
  for (auto it = maps.rbegin(); it != maps.rend(); ++it) out = *it | out;
  return out;
}

// "MetaMap (fromList [(1,<value>),...])", parenthesised at precedence 11 or more; each value shown
// by showValue(value, 0).
template <class V, class ShowValue>
std::string showMetaMap(const MetaMap<V>& m, ShowValue&& showValue, int prec = 0) {
  std::string out = "MetaMap (fromList [";
  bool first = true;
  m.forEach([&](MetaID k, const V& v) {
    if (!first) out += ',';
    first = false;
    out += '(';
    out += std::to_string(k.id);
    out += ',';
    out += showValue(v);
    out += ')';
  });
  out += "])";
  return prec >= 11 ? std::string("(") + out + ")" : out;
}

}  // namespace quorlan::typecheck
