#pragma once
// Sets of meta-variables: persistent (copying one is O(1)), listed in ascending meta order.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Data/PersistentMap.hpp"
#include "Data/UndoLog.hpp"
#include "Data/Meta.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::typecheck {

class MetaSet {
 public:
  MetaSet() = default;

  static MetaSet fromIntSet(const std::set<std::int64_t>& ints) {
    MetaSet s;
    for (std::int64_t i : ints) s.insertInPlace(MetaID(i));
    return s;
  }
  static MetaSet fromList(const std::vector<MetaID>& metas) {
    MetaSet s;
    for (MetaID m : metas) s.insertInPlace(m);
    return s;
  }
  static MetaSet singleton(MetaID m) { return MetaSet().insert(m); }

  bool member(MetaID m) const { return set_.find(m.id) != nullptr; }
  bool null() const { return set_.empty(); }
  std::size_t size() const { return set_.size(); }
  MetaSet insert(MetaID m) const { return member(m) ? *this : MetaSet(set_.insert(m.id, true)); }
  MetaSet erase(MetaID m) const { return MetaSet(set_.erase(m.id)); }
  // `s = s.insert(m)` and `s = s.erase(m)`, changing in place what no other set shares.
  void insertInPlace(MetaID m) {
    if (!member(m)) set_.insertInPlace(m.id, true);
  }
  void eraseInPlace(MetaID m) { set_.eraseInPlace(m.id); }
  // The same, recording the change in `log` when one is given.
  void insertInPlace(MetaID m, UndoLog* log) {
    if (member(m)) return;
    if (log) log->saveEntry(set_, m.id);
    set_.insertInPlace(m.id, true);
  }
  void eraseInPlace(MetaID m, UndoLog* log) {
    if (!member(m)) return;
    if (log) log->saveEntry(set_, m.id);
    set_.eraseInPlace(m.id);
  }

  // Ascending order.
  std::vector<MetaID> toList() const {
    std::vector<MetaID> out;
    out.reserve(set_.size());
    set_.forEach([&](std::int64_t k, bool) { out.push_back(MetaID(k)); });
    return out;
  }
  template <class F>
  void forEach(F&& f) const {
    set_.forEach([&](std::int64_t k, bool) { f(MetaID(k)); });
  }
  // Whether the sets are copies of one set (which makes them equal).
  bool sameTree(const MetaSet& other) const { return set_.sameTree(other.set_); }

  // The smallest meta, or nothing for the empty set.
  const std::int64_t* firstId() const { return set_.first().first; }

  // Union: the smaller set is inserted into the larger one.
  friend MetaSet operator|(const MetaSet& a, const MetaSet& b) {
    const MetaSet& big = a.size() >= b.size() ? a : b;
    const MetaSet& small = a.size() >= b.size() ? b : a;
    MetaSet out = big;
    small.forEach([&](MetaID m) { out.insertInPlace(m); });
    return out;
  }
  friend bool operator==(const MetaSet& a, const MetaSet& b) { return a.size() == b.size() && a.toList() == b.toList(); }

 private:
  explicit MetaSet(PersistentMap<std::int64_t, bool> s) : set_(std::move(s)) {}
  PersistentMap<std::int64_t, bool> set_;
};

inline bool member(MetaID m, const MetaSet& s) { return s.member(m); }
inline std::vector<MetaID> toList(const MetaSet& s) { return s.toList(); }
inline MetaSet insert(MetaID m, const MetaSet& s) { return s.insert(m); }
inline MetaSet deleteMeta(MetaID m, const MetaSet& s) { return s.erase(m); }

// Whether the sets share no meta; walks the smaller one.
inline bool disjoint(const MetaSet& a, const MetaSet& b) {
  const MetaSet& small = a.size() <= b.size() ? a : b;
  const MetaSet& big = a.size() <= b.size() ? b : a;
  bool shared = false;
  small.forEach([&](MetaID m) { shared = shared || big.member(m); });
  return !shared;
}
inline MetaSet difference(const MetaSet& a, const MetaSet& b) {
  MetaSet out = a;
  b.forEach([&](MetaID m) { out = out.erase(m); });
  return out;
}
inline MetaSet intersection(const MetaSet& a, const MetaSet& b) {
  MetaSet out;
  a.forEach([&](MetaID m) {
    if (b.member(m)) out = out.insert(m);
  });
  return out;
}
inline bool isSubsetOf(const MetaSet& a, const MetaSet& b) {
  bool all = true;
  a.forEach([&](MetaID m) { all = all && b.member(m); });
  return all;
}
inline MetaSet unions(const std::vector<MetaSet>& sets) {
  MetaSet out;
  for (const auto& s : sets) out = out | s;
  return out;
}

// "[?1, ?4]" in the printer's list layout; "[]" for the empty set.
platform::Doc pretty(const MetaSet& s);
platform::Doc prettyList(const std::vector<MetaSet>& sets);

// "MetaSet (fromList [1,4])", parenthesised at precedence 11 or more.
std::string showMetaSet(const MetaSet& s, int prec = 0);

}  // namespace quorlan::typecheck
