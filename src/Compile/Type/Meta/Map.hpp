#pragma once
// Maps keyed by meta-variable: persistent (copying one is O(1)); every listing, fold and traversal
// runs in ascending meta order.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Data/DenseTable.hpp"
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
// persistent array (`DenseTable`), a tree of 32-way nodes whose leaves hold the values themselves.
// Lookup walks about log32 n nodes; changing an entry changes in place the nodes only this map holds
// and copies the others on the path to it (copying a map is O(1), and copies never see each other's
// changes). A map over sparse keys spends a leaf on every run of 32 keys it holds.
// Nodes are counted by `LocalRc`: the map and its copies must be used by one thread at a time.
template <class V>
class MetaTable : public MetaMapOps<MetaTable, V> {
 public:
  MetaTable() = default;

  bool empty() const { return table_.empty(); }
  std::size_t size() const { return table_.size(); }
  // The meta's value, or nullptr. The pointer lives as long as any map sharing the leaf.
  const V* find(MetaID m) const { return table_.find(m.id); }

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
  void insertInPlace(MetaID m, V v, UndoLog* log = nullptr) { table_.insertInPlace(m.id, std::move(v), log); }
  template <class F>
  void adjustInPlace(F&& f, MetaID m, UndoLog* log = nullptr) {
    if (const V* old = find(m)) insertInPlace(m, f(*old), log);
  }
  // `change(value)` made to the meta's value in place (a copy of it kept in `log` when one is
  // given); a missing meta leaves the map unchanged.
  template <class F>
  void modifyInPlace(MetaID m, F&& change, UndoLog* log = nullptr) {
    table_.modifyInPlace(m.id, std::forward<F>(change), log);
  }
  void eraseInPlace(MetaID m, UndoLog* log = nullptr) { table_.eraseInPlace(m.id, log); }

  // f(meta, value) in ascending meta order; effects happen in that order.
  template <class F>
  void forEach(F&& f) const {
    table_.forEach([&](std::int64_t k, const V& v) { f(MetaID(k), v); });
  }

 private:
  DenseTable<V> table_;
};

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
