#pragma once
// Sets of meta-variables: persistent (copying one is O(1)), listed in ascending meta order.

#include <bit>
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

  bool member(MetaID m) const {
    const std::uint64_t* word = words_.find(wordOf(m));
    return word && (*word & bitOf(m));
  }
  bool null() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  MetaSet insert(MetaID m) const {
    if (member(m)) return *this;
    MetaSet out = *this;
    out.insertInPlace(m);
    return out;
  }
  MetaSet erase(MetaID m) const {
    if (!member(m)) return *this;
    MetaSet out = *this;
    out.eraseInPlace(m);
    return out;
  }
  // `s = s.insert(m)` and `s = s.erase(m)`, changing in place what no other set shares.
  void insertInPlace(MetaID m) { insertInPlace(m, nullptr); }
  void eraseInPlace(MetaID m) { eraseInPlace(m, nullptr); }
  // The same, recording the change in `log` when one is given.
  void insertInPlace(MetaID m, UndoLog* log) {
    const std::uint64_t* word = words_.find(wordOf(m));
    const std::uint64_t old = word ? *word : 0;
    if (old & bitOf(m)) return;
    journaledInsert(log, words_, wordOf(m), old | bitOf(m));
    journaledAssign(log, size_, size_ + 1);
  }
  void eraseInPlace(MetaID m, UndoLog* log) {
    const std::uint64_t* word = words_.find(wordOf(m));
    if (!word || !(*word & bitOf(m))) return;
    if (*word == bitOf(m))
      journaledErase(log, words_, wordOf(m));
    else
      journaledInsert(log, words_, wordOf(m), *word & ~bitOf(m));
    journaledAssign(log, size_, size_ - 1);
  }

  // Ascending order.
  std::vector<MetaID> toList() const {
    std::vector<MetaID> out;
    out.reserve(size_);
    forEach([&](MetaID m) { out.push_back(m); });
    return out;
  }
  template <class F>
  void forEach(F&& f) const {
    words_.forEach([&](std::int64_t w, std::uint64_t bits) {
      for (; bits != 0; bits &= bits - 1) f(MetaID(w * wordBits + std::countr_zero(bits)));
    });
  }
  // Whether the sets are copies of one set (which makes them equal).
  bool sameTree(const MetaSet& other) const { return words_.sameTree(other.words_); }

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
  // The set is held as words of 64 bits, one per run of 64 consecutive metas that has a member,
  // keyed by the run: metas are numbered from 0 in the order they are made, so a set of metas
  // made close together takes one node, and a change to the set of every unsolved meta copies
  // (where another set shares it) a path six levels shorter than with one node per meta.
  static constexpr std::int64_t wordBits = 64;
  static std::int64_t wordOf(MetaID m) { return m.id >> 6; }
  static std::uint64_t bitOf(MetaID m) { return std::uint64_t{1} << (m.id & (wordBits - 1)); }

  PersistentMap<std::int64_t, std::uint64_t> words_;
  std::size_t size_ = 0;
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
