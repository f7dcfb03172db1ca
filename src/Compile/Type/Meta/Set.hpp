#pragma once
// Sets of meta-variables: persistent (copying one is O(1)), listed in ascending meta order.

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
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
// has a member. A set whose members all lie in one run holds that run and its word in place; a
// larger one keeps its words in a map keyed by the run. Numbers given out in order (metas, the
// insertion numbers of stored constraints) then take one node per run of members made close
// together instead of one node each, and the many sets of a few metas made close together (the
// blocking sets of constraints, the metas a goal mentions) take no node at all.
//
// A set that has grown to a map stays one, and its copies share the map. A set made by `shared()`
// starts as a map: its copies are then recognised by `sameTree`, which no set held in place is.
class NumberSet {
  using Words = PersistentMap<std::int64_t, std::uint64_t>;
  // In place: `tagged` is the run shifted left once with the low bit set, `bits` its word.
  struct Small {
    std::uint64_t tagged;
    std::uint64_t bits;
  };
  // In a map: the words and the number of members. A map's handle is a pointer to a node, whose low
  // bit is clear, and that tells the two apart.
  struct Big {
    Words words;
    std::size_t size;
  };
  static_assert(sizeof(Words) == sizeof(std::uint64_t));
  static constexpr std::uint64_t emptyTag = 1;

 public:
  NumberSet() noexcept : small_{emptyTag, 0} {}
  // An empty set that starts as a map.
  static NumberSet shared() {
    NumberSet s;
    s.becomeBig();
    return s;
  }
  // Copies, moves and ends of sets held in place are inline and cost a few words; those of maps are
  // out of line, keeping every place that copies a constraint's context small.
  NumberSet(const NumberSet& other) {
    if (other.isBig())
      copyBig(other);
    else
      small_ = other.small_;
  }
  NumberSet(NumberSet&& other) noexcept {
    if (other.isBig())
      moveBig(other);
    else
      small_ = other.small_;
  }
  NumberSet& operator=(const NumberSet& other) {
    if (this != &other) *this = NumberSet(other);
    return *this;
  }
  NumberSet& operator=(NumberSet&& other) noexcept {
    if (this != &other) {
      this->~NumberSet();
      new (this) NumberSet(std::move(other));
    }
    return *this;
  }
  ~NumberSet() {
    if (isBig()) destroyBig();
  }

  bool member(std::int64_t n) const {
    if (!isBig()) return small_.tagged == tagOf(wordOf(n)) && (small_.bits & bitOf(n));
    const std::uint64_t* word = big_.words.find(wordOf(n));
    return word && (*word & bitOf(n));
  }
  bool null() const { return size() == 0; }
  std::size_t size() const {
    return isBig() ? big_.size : static_cast<std::size_t>(std::popcount(small_.bits));
  }
  // The words held: the nodes of the map, or the one word held in place.
  std::size_t words() const { return isBig() ? big_.words.size() : (small_.bits != 0 ? 1 : 0); }
  // The smallest member.
  std::optional<std::int64_t> first() const {
    if (!isBig()) {
      if (small_.bits == 0) return std::nullopt;
      return runOf(small_.tagged) * wordBits + std::countr_zero(small_.bits);
    }
    auto [w, bits] = big_.words.first();
    if (!w) return std::nullopt;
    return *w * wordBits + std::countr_zero(*bits);
  }
  // `s = s.insert(n)` and `s = s.erase(n)`, changing in place what no other set shares, recording
  // the change in `log` when one is given.
  void insertInPlace(std::int64_t n, UndoLog* log = nullptr) {
    if (!isBig()) {
      if (small_.bits == 0 || small_.tagged == tagOf(wordOf(n))) {
        if (small_.bits & bitOf(n)) return;
        if (log) log->saveField(small_);
        small_ = Small{tagOf(wordOf(n)), small_.bits | bitOf(n)};
        return;
      }
      // A second run: the set moves to a map, the whole set recorded first; the insertion that
      // follows is taken back with it.
      if (log) log->saveField(*this);
      becomeBig();
      log = nullptr;
    }
    insertIntoMap(n, log);
  }
  void eraseInPlace(std::int64_t n, UndoLog* log = nullptr) {
    if (isBig()) {
      eraseFromMap(n, log);
      return;
    }
    if (!member(n)) return;
    if (log) log->saveField(small_);
    small_.bits &= ~bitOf(n);
  }
  // Ascending order.
  template <class F>
  void forEach(F&& f) const {
    // One place calls `f`, whichever way the words are held, so that it is expanded once.
    const auto visit = [&](std::int64_t w, std::uint64_t bits) __attribute__((noinline)) {
      for (; bits != 0; bits &= bits - 1) f(w * wordBits + std::countr_zero(bits));
    };
    if (isBig())
      big_.words.forEach(visit);
    else
      visit(runOf(small_.tagged), small_.bits);
  }
  // Whether the sets are copies of one set (which makes them equal): copies of one map, or two
  // empty sets. A set held in place is a copy of no other one but when empty.
  bool sameTree(const NumberSet& other) const {
    if (isBig() && other.isBig()) return big_.words.sameTree(other.big_.words);
    return null() && other.null() && (!isBig() || big_.words.empty()) && (!other.isBig() || other.big_.words.empty());
  }

 private:
  static constexpr std::int64_t wordBits = 64;
  static std::int64_t wordOf(std::int64_t n) { return n >> 6; }
  static std::uint64_t bitOf(std::int64_t n) { return std::uint64_t{1} << (n & (wordBits - 1)); }
  static std::uint64_t tagOf(std::int64_t run) { return (static_cast<std::uint64_t>(run) << 1) | 1; }
  static std::int64_t runOf(std::uint64_t tagged) { return static_cast<std::int64_t>(tagged >> 1); }

  bool isBig() const {
    std::uint64_t head;
    std::memcpy(&head, static_cast<const void*>(this), sizeof head);
    return (head & 1) == 0;
  }
  // A word the map alone holds is changed where it is, in one walk down; a shared path is copied
  // by the map's own insertion.
  [[gnu::noinline]] void insertIntoMap(std::int64_t n, UndoLog* log) {
    if (std::uint64_t* here = big_.words.exclusiveValue(wordOf(n))) {
      if (*here & bitOf(n)) return;
      if (log) log->saveEntry(big_.words, wordOf(n), *here);
      *here |= bitOf(n);
      journaledAssign(log, big_.size, big_.size + 1);
      return;
    }
    const std::uint64_t* word = big_.words.find(wordOf(n));
    const std::uint64_t old = word ? *word : 0;
    if (old & bitOf(n)) return;
    journaledInsert(log, big_.words, wordOf(n), old | bitOf(n));
    journaledAssign(log, big_.size, big_.size + 1);
  }
  [[gnu::noinline]] void eraseFromMap(std::int64_t n, UndoLog* log) {
    if (std::uint64_t* here = big_.words.exclusiveValue(wordOf(n)); here && *here != bitOf(n)) {
      if (!(*here & bitOf(n))) return;
      if (log) log->saveEntry(big_.words, wordOf(n), *here);
      *here &= ~bitOf(n);
      journaledAssign(log, big_.size, big_.size - 1);
      return;
    }
    const std::uint64_t* word = big_.words.find(wordOf(n));
    if (!word || !(*word & bitOf(n))) return;
    if (*word == bitOf(n))
      journaledErase(log, big_.words, wordOf(n));
    else
      journaledInsert(log, big_.words, wordOf(n), *word & ~bitOf(n));
    journaledAssign(log, big_.size, big_.size - 1);
  }
  [[gnu::noinline]] void copyBig(const NumberSet& other) { new (&big_) Big(other.big_); }
  [[gnu::noinline]] void moveBig(NumberSet& other) noexcept {
    new (&big_) Big(std::move(other.big_));
    other.big_.~Big();
    other.small_ = Small{emptyTag, 0};
  }
  [[gnu::noinline]] void destroyBig() noexcept { big_.~Big(); }
  // The set, held in place, moved to a map.
  void becomeBig() {
    const Small was = small_;
    new (&big_) Big{Words(), 0};
    if (was.bits != 0) {
      big_.words.insertInPlace(runOf(was.tagged), was.bits);
      big_.size = static_cast<std::size_t>(std::popcount(was.bits));
    }
  }

  union {
    Small small_;
    Big big_;
  };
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
  // An empty set whose copies `sameTree` recognises (see `NumberSet::shared`).
  static MetaSet shared() {
    MetaSet s;
    s.numbers_ = NumberSet::shared();
    return s;
  }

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
  // takes one word.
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
