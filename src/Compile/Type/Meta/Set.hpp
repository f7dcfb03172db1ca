#pragma once
// Sets of meta-variables: persistent (copying one is O(1)), listed in ascending meta order.

#include <bit>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Data/PersistentMap.hpp"
#include "Data/UndoLog.hpp"
#include "Data/Meta.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::typecheck {

// A set of numbers from 0 up, held as words of 64 bits, one per run of 64 consecutive numbers that
// has a member, keyed by the run. Numbers given out in order (metas, the insertion numbers of
// stored constraints) then take one node per run of members made close together instead of one
// node each, and a change to a set that another set shares copies a path six levels shorter.
class NumberSet {
 public:
  bool member(std::int64_t n) const {
    const std::uint64_t* word = words_.find(wordOf(n));
    return word && (*word & bitOf(n));
  }
  bool null() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // The nodes of the map holding the words.
  std::size_t words() const { return words_.size(); }
  // The smallest member.
  std::optional<std::int64_t> first() const {
    auto [w, bits] = words_.first();
    if (!w) return std::nullopt;
    return *w * wordBits + std::countr_zero(*bits);
  }
  // `s = s.insert(n)` and `s = s.erase(n)`, changing in place what no other set shares, recording
  // the change in `log` when one is given.
  void insertInPlace(std::int64_t n, UndoLog* log = nullptr) {
    const std::uint64_t* word = words_.find(wordOf(n));
    const std::uint64_t old = word ? *word : 0;
    if (old & bitOf(n)) return;
    journaledInsert(log, words_, wordOf(n), old | bitOf(n));
    journaledAssign(log, size_, size_ + 1);
  }
  void eraseInPlace(std::int64_t n, UndoLog* log = nullptr) {
    const std::uint64_t* word = words_.find(wordOf(n));
    if (!word || !(*word & bitOf(n))) return;
    if (*word == bitOf(n))
      journaledErase(log, words_, wordOf(n));
    else
      journaledInsert(log, words_, wordOf(n), *word & ~bitOf(n));
    journaledAssign(log, size_, size_ - 1);
  }
  // Ascending order.
  template <class F>
  void forEach(F&& f) const {
    words_.forEach([&](std::int64_t w, std::uint64_t bits) {
      for (; bits != 0; bits &= bits - 1) f(w * wordBits + std::countr_zero(bits));
    });
  }
  // Whether the sets are copies of one set (which makes them equal).
  bool sameTree(const NumberSet& other) const { return words_.sameTree(other.words_); }

 private:
  static constexpr std::int64_t wordBits = 64;
  static std::int64_t wordOf(std::int64_t n) { return n >> 6; }
  static std::uint64_t bitOf(std::int64_t n) { return std::uint64_t{1} << (n & (wordBits - 1)); }

  PersistentMap<std::int64_t, std::uint64_t> words_;
  std::size_t size_ = 0;
};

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

  bool member(MetaID m) const { return numbers_.member(m.id); }
  bool null() const { return numbers_.null(); }
  std::size_t size() const { return numbers_.size(); }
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
  void insertInPlace(MetaID m, UndoLog* log) { numbers_.insertInPlace(m.id, log); }
  void eraseInPlace(MetaID m, UndoLog* log) { numbers_.eraseInPlace(m.id, log); }

  // Ascending order.
  std::vector<MetaID> toList() const {
    std::vector<MetaID> out;
    out.reserve(size());
    forEach([&](MetaID m) { out.push_back(m); });
    return out;
  }
  template <class F>
  void forEach(F&& f) const {
    numbers_.forEach([&](std::int64_t n) { f(MetaID(n)); });
  }
  // Whether the sets are copies of one set (which makes them equal).
  bool sameTree(const MetaSet& other) const { return numbers_.sameTree(other.numbers_); }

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
  // Metas are numbered from 0 in the order they are made: a set of metas made close together
  // takes one node.
  NumberSet numbers_;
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
