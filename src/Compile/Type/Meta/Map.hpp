#pragma once
// Maps keyed by meta-variable: persistent (copying one is O(1)); every listing, fold and traversal
// runs in ascending meta order.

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

template <class V>
class MetaMap {
 public:
  MetaMap() = default;

  static MetaMap singleton(MetaID m, V v) { return MetaMap().insert(m, std::move(v)); }
  // A meta listed twice keeps the later value.
  static MetaMap fromList(const std::vector<std::pair<MetaID, V>>& entries) {
    MetaMap out;
    for (const auto& [m, v] : entries) out = out.insert(m, v);
    return out;
  }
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
  std::optional<V> lookup(MetaID m) const {
    const V* v = find(m);
    return v ? std::optional<V>(*v) : std::nullopt;
  }
  bool member(MetaID m) const { return find(m) != nullptr; }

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
  auto map(F&& f) const -> MetaMap<std::decay_t<decltype(f(std::declval<const V&>()))>> {
    MetaMap<std::decay_t<decltype(f(std::declval<const V&>()))>> out;
    forEach([&](MetaID m, const V& v) { out = out.insert(m, f(v)); });
    return out;
  }
  template <class F>
  auto mapMaybe(F&& f) const -> MetaMap<typename std::decay_t<decltype(f(std::declval<const V&>()))>::value_type> {
    MetaMap<typename std::decay_t<decltype(f(std::declval<const V&>()))>::value_type> out;
    forEach([&](MetaID m, const V& v) {
      if (auto w = f(v)) out = out.insert(m, std::move(*w));
    });
    return out;
  }
  template <class P>
  MetaMap filter(P&& p) const {
    MetaMap out;
    forEach([&](MetaID m, const V& v) {
      if (p(v)) out = out.insert(m, v);
    });
    return out;
  }
  template <class P>
  std::pair<MetaMap, MetaMap> partition(P&& p) const {
    MetaMap yes, no;
    forEach([&](MetaID m, const V& v) {
      if (p(v))
        yes = yes.insert(m, v);
      else
        no = no.insert(m, v);
    });
    return {yes, no};
  }

  MetaSet keys() const {
    MetaSet out;
    forEach([&](MetaID m, const V&) { out = out.insert(m); });
    return out;
  }
  std::vector<std::pair<MetaID, V>> toList() const {
    std::vector<std::pair<MetaID, V>> out;
    out.reserve(size());
    forEach([&](MetaID m, const V& v) { out.emplace_back(m, v); });
    return out;
  }

  // f(meta, value) in ascending meta order; effects happen in that order.
  template <class F>
  void forEach(F&& f) const {
    map_.forEach([&](std::int64_t k, const V& v) { f(MetaID(k), v); });
  }
  // A new map with the same metas, f applied to each value in ascending meta order.
  template <class F>
  auto traverse(F&& f) const {
    return map(std::forward<F>(f));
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
