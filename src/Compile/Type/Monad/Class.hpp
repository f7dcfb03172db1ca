#pragma once
// The type checker's state and the service object every checking computation runs against: the
// logger, the declaration context, the instance database and the state, with the meta store and
// the constraint store built on it.
//
// Every large field of the state is persistent, so copying a state costs O(1); a trial, though,
// runs on the state itself and is taken back through an undo log (see `TypeChecker`), as a copy
// would share every node and make each change inside the trial copy a path. Besides the four
// constraint lists the state keeps the indices the solver driver needs: per list the unblocked
// constraints by insertion number, and per unsolved meta the constraints waiting for it, released
// when it is solved.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Compile/Context/Free.hpp"
#include "Data/PersistentMap.hpp"
#include "Data/UndoLog.hpp"
#include "Compile/Error.hpp"
#include "Compile/Print/Composite.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Type/Core.hpp"
#include "Compile/Type/Meta/Substitution.hpp"
#include "Compile/Type/Meta/Variable.hpp"
#include "Compile/Type/WorkCounters.hpp"
#include "Data/BoundCtx.hpp"
#include "Data/DenseTable.hpp"
#include "Data/LocalRc.hpp"
#include "Platform/Stack.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::typecheck {

// The next value of a counter; past the largest 64-bit integer it is a developer error.
std::int64_t checkedNext(std::int64_t n, const char* counter);

enum class ConstraintKind : std::uint8_t { Unification, Instance, Application, AuxiliaryInstance };

// The stored constraints of one kind, in list order (insertion number), with the set of those that
// are unblocked and the latest insertion number of each constraint identifier.
template <class T>
class ConstraintList {
 public:
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    entries_.forEach([&](std::int64_t, const T& c) { out.push_back(c); });
    return out;
  }
  template <class F>
  void forEach(F&& f) const {
    entries_.forEach([&](std::int64_t seq, const T& c) { f(seq, c); });
  }
  const T* find(std::int64_t seq) const { return entries_.find(seq); }

  // The changing operations record what they change in `log` when one is given.
  std::int64_t append(T c, bool ready, UndoLog* log = nullptr) {
    std::int64_t seq = nextSeq_;
    journaledAssign(log, nextSeq_, checkedNext(nextSeq_, "constraint insertion number"));
    journaledInsert(log, byId_, c.contextOf.constraintID.unConstraintID, seq);
    journaledInsert(log, entries_, seq, std::move(c));
    if (ready) ready_.insertInPlace(seq, log);
    return seq;
  }
  // The constraint's identifier leaves the index too, unless it was stored again since.
  void erase(std::int64_t seq, UndoLog* log = nullptr) {
    if (const T* c = entries_.find(seq)) {
      const std::int64_t cid = c->contextOf.constraintID.unConstraintID;
      if (const std::int64_t* latest = byId_.find(cid); latest && *latest == seq) journaledErase(log, byId_, cid);
    }
    journaledErase(log, entries_, seq);
    ready_.eraseInPlace(seq, log);
  }
  void markReady(std::int64_t seq, UndoLog* log = nullptr) {
    if (entries_.find(seq)) ready_.insertInPlace(seq, log);
  }
  bool isReady(std::int64_t seq) const { return ready_.member(seq); }
  // The first unblocked constraint in list order.
  std::optional<std::int64_t> firstReady() const { return ready_.first(); }
  // The insertion number under which a constraint with this identifier was last stored, if it is
  // still there.
  std::optional<std::int64_t> latestWithId(ConstraintID id) const {
    const std::int64_t* seq = byId_.find(id.unConstraintID);
    if (!seq) return std::nullopt;
    const T* c = entries_.find(*seq);
    if (!c || c->contextOf.constraintID != id) return std::nullopt;
    return *seq;
  }
  void clear(UndoLog* log = nullptr) {
    journaledAssign(log, entries_, {});
    journaledAssign(log, ready_, {});
    journaledAssign(log, byId_, {});
  }
  // The entries of the list's maps: the constraints, the unblocked ones and the identifiers.
  std::size_t entriesHeld() const { return entries_.size() + ready_.words() + byId_.size(); }

 private:
  DenseTable<T> entries_;
  NumberSet ready_;  // the unblocked ones, by insertion number
  DenseTable<std::int64_t> byId_;
  std::int64_t nextSeq_ = 0;
};

// The constraints of a segment by item number, in item order: a segment of one constraint holds it
// alone, in a box of its own, and takes a map only when a second one joins. Most segments hold one
// constraint (every constraint the bidirectional pass makes has a segment of its own), which then
// costs no map node. Copying the items copies a handle, as copying a map does.
template <class T>
class SegmentItems {
  // The only item's number and value, shared by the copies of the segment.
  struct Held {
    Held(std::int64_t i, T&& v) : item(i), value(std::move(v)) {}
    mutable std::uint32_t holders = 0;
    std::int64_t item;
    T value;
  };

 public:
  using Entry = std::pair<const std::int64_t*, const T*>;

  bool empty() const { return !one_ && many_.empty(); }
  std::size_t size() const { return one_ ? 1 : many_.size(); }
  const T* find(std::int64_t item) const {
    if (one_) return item == one_->item ? &one_->value : nullptr;
    return many_.find(item);
  }
  // The value for a change in place when nothing but these items hold it; otherwise, or when the
  // item is absent, nullptr.
  T* exclusiveValue(std::int64_t item) {
    // Boxes are made non-const (`LocalRc::make`), so one held once may be changed.
    if (one_) return item == one_->item && one_.use_count() == 1 ? &const_cast<Held*>(one_.get())->value : nullptr;
    return many_.exclusiveValue(item);
  }
  // The entries with the smallest and the largest item; nullptrs when empty.
  Entry first() const { return one_ ? Entry{&one_->item, &one_->value} : many_.first(); }
  Entry last() const { return one_ ? Entry{&one_->item, &one_->value} : many_.last(); }
  // The first entry in item order for which pred(item, value) holds, or nullptrs.
  template <class P>
  Entry findFirst(P&& pred) const {
    if (!one_) return many_.findFirst(std::forward<P>(pred));
    return pred(one_->item, one_->value) ? first() : Entry{nullptr, nullptr};
  }
  template <class F>
  void forEach(F&& f) const {
    if (one_)
      f(one_->item, one_->value);
    else
      many_.forEach(std::forward<F>(f));
  }
  std::vector<std::int64_t> keys() const {
    std::vector<std::int64_t> out;
    forEach([&](std::int64_t item, const T&) { out.push_back(item); });
    return out;
  }
  // The number of items below `item`.
  std::size_t countBelow(std::int64_t item) const {
    if (one_) return one_->item < item ? 1 : 0;
    return many_.countBelow(item);
  }

  // The item's value set, or the item added; changing in place what no other copy shares.
  void insertInPlace(std::int64_t item, const T& c) { insertInPlace(item, T(c)); }
  void insertInPlace(std::int64_t item, T&& c) {
    if (empty() || (one_ && item == one_->item)) {
      one_ = LocalRc<const Held>::make(item, std::move(c));
      return;
    }
    if (one_) {
      const std::int64_t only = one_->item;
      if (T* alone = exclusiveValue(only))
        many_.insertInPlace(only, std::move(*alone));
      else
        many_.insertInPlace(only, one_->value);
      one_.reset();
    }
    many_.insertInPlace(item, std::move(c));
  }
  void eraseInPlace(std::int64_t item) {
    if (one_) {
      if (item == one_->item) one_.reset();
      return;
    }
    many_.eraseInPlace(item);
  }

 private:
  LocalRc<const Held> one_;  // the only item, when there is one and no map was needed
  PersistentMap<std::int64_t, T> many_;
};

// The item numbers of a segment's constraints marked as changed, as a `NumberSet` (items marked
// close together share a word, and a few take no node), with the smallest one kept beside it.
class ItemNumbers {
 public:
  bool empty() const { return set_.null(); }
  bool contains(std::int64_t item) const { return set_.member(item); }
  // The smallest item and its mark, as pointers (nullptrs when empty), valid until the set changes.
  std::pair<const std::int64_t*, const bool*> first() const {
    static constexpr bool marked = true;
    if (set_.null()) return {nullptr, nullptr};
    return {&first_, &marked};
  }
  void insertInPlace(std::int64_t item) {
    if (set_.null() || item < first_) first_ = item;
    set_.insertInPlace(item);
  }
  void eraseInPlace(std::int64_t item) {
    if (!set_.member(item)) return;
    set_.eraseInPlace(item);
    if (item == first_ && !set_.null()) first_ = *set_.first();
  }

 private:
  NumberSet set_;
  std::int64_t first_ = 0;
};

// The stored instance constraints, in list order, as runs of constraints ("segments") that sit
// next to each other in the list and are blocked and released together.
//
// A deferred instance constraint is retried whenever any meta is solved, and a retry whose trials
// cannot have a new outcome only puts it back at the end of the list, blocked on the metas then
// unsolved. What such a retry changes is the constraint's place in the list, and the list order
// decides which constraint is solved first. Constraints retried one after another without any
// other step between them go to the end in the same order, blocked on the same metas, so a
// segment of them is moved as a whole: the order of the list stays exactly what the retries one
// by one give, at the cost of one move per segment instead of one retry per constraint. Only the
// constraints marked as changed (a meta their trials read solved, or a unification constraint
// waiting on one) are taken out one at a time and tried again.
//
// A segment is replayable when its constraints were deferred by the instance solver with the metas
// their trials read; the others (new constraints, constraints stored back with another blocking
// set) are always taken out one at a time. Each constraint is read with its segment's blocking set.
template <class T>
class InstanceConstraintList {
 public:
  struct Segment {
    SegmentItems<T> items;  // by item number, in list order
    ItemNumbers changed;
    MetaSet blockedOn;  // read only when replayable
    std::int64_t key = 0;
    std::int64_t generation = 0;
    std::int64_t filedAt = -1;  // the meta-store size when filed as blocked on every unsolved meta
    bool replayable = false;
  };

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    forEach([&](std::int64_t, const T& c) { out.push_back(c); });
    return out;
  }
  // Each constraint with its item number, in list order.
  template <class F>
  void forEach(F&& f) const {
    order_.forEach([&](std::int64_t, std::int64_t id) {
      const Segment& s = *segments_.find(id);
      s.items.forEach([&](std::int64_t item, const T& c) { f(item, read(s, c)); });
    });
  }

  // The first constraint in list order for which `pred` holds, read with its segment's blocking
  // set; nothing after it is visited, and only it is copied. `pred` sees the constraint as stored,
  // so it must not read the blocking set.
  template <class P>
  std::optional<T> findFirst(P&& pred) const {
    std::optional<T> found;
    order_.findFirst([&](std::int64_t, std::int64_t id) {
      const Segment& s = *segments_.find(id);
      const T* c = s.items.findFirst([&](std::int64_t, const T& x) { return pred(x); }).second;
      if (c) found = read(s, *c);
      return c != nullptr;
    });
    return found;
  }

  // Whether the constraints already stand with every one satisfying `first` before every other,
  // each in a segment of its own making (none deferred with the metas its trials read): storing
  // them again in this order would rebuild the same list.
  template <class P>
  bool partitionedAsStored(P&& first) const {
    bool ok = true, seenOther = false;
    order_.forEach([&](std::int64_t, std::int64_t id) {
      if (!ok) return;
      const Segment& s = *segments_.find(id);
      if (s.replayable) ok = false;
      s.items.forEach([&](std::int64_t, const T& c) {
        if (!ok) return;
        if (!first(c))
          seenOther = true;
        else if (seenOther)
          ok = false;
      });
    });
    return ok;
  }

  // Puts the segments whose constraints satisfy `first` before the others, each group keeping its
  // order, and makes exactly those for which `ready` holds unblocked. Segments keep their
  // identifiers, items and generations, so the waiters filed for them stay valid. Done only when
  // every segment holds one constraint and is not replayable (then storing the constraints again in
  // the new order gives the same list); otherwise nothing changes and the answer is false.
  template <class P, class R>
  bool partitionSegments(P&& first, R&& ready, UndoLog* log = nullptr) {
    struct Placed {
      std::int64_t id;
      bool first;
      bool ready;
    };
    std::vector<Placed> placed;
    placed.reserve(segments_.size());
    bool ok = true;
    order_.findFirst([&](std::int64_t, std::int64_t id) {
      const Segment& s = *segments_.find(id);
      if (s.replayable || s.items.size() != 1) return !(ok = false);
      const T& c = *s.items.first().second;
      placed.push_back({id, first(c), ready(c)});
      return false;
    });
    if (!ok) return false;
    DenseTable<std::int64_t> order;
    NumberSet readyOnes;
    std::int64_t key = nextKey_;
    for (const bool group : {true, false})
      for (const Placed& p : placed) {
        if (p.first != group) continue;
        modifySegment(p.id, log, [&](Segment& s) { s.key = key; });
        order.insertInPlace(key, p.id);
        if (p.ready) readyOnes.insertInPlace(key);
        key = checkedNextItem(key);
      }
    journaledAssign(log, nextKey_, key);
    journaledAssign(log, order_, std::move(order));
    journaledAssign(log, ready_, std::move(readyOnes));
    return true;
  }

  const Segment* segment(std::int64_t id) const { return segments_.find(id); }
  // The first segment in list order whose constraints are unblocked.
  std::optional<std::int64_t> firstReadySegment() const {
    const std::optional<std::int64_t> key = ready_.first();
    return key ? std::optional<std::int64_t>(*order_.find(*key)) : std::nullopt;
  }
  bool isReady(std::int64_t segmentId) const {
    const Segment* s = segments_.find(segmentId);
    return s && ready_.member(s->key);
  }
  // The segment holding the constraint with this identifier, if it is still stored.
  std::optional<std::int64_t> latestWithId(ConstraintID id) const {
    const ItemPlace* at = byId_.find(id.unConstraintID);
    if (!at) return std::nullopt;
    const Segment* s = segments_.find(at->segment);
    if (!s) return std::nullopt;
    const T* c = s->items.find(at->item);
    if (!c || c->contextOf.constraintID != id) return std::nullopt;
    return at->segment;
  }

  // Stores the constraint at the end of the list: into the last segment when both are replayable
  // and filed blocked at the same store size and that segment is still blocked (then they are
  // released together), else as a new segment. The segment and whether it is new.
  std::pair<std::int64_t, bool> append(T&& c, bool ready, bool replayable, std::int64_t filedAt, bool changed,
                                         UndoLog* log = nullptr) {
    const std::int64_t item = nextItem_;
    journaledAssign(log, nextItem_, checkedNextItem(nextItem_));
    const std::int64_t cid = c.contextOf.constraintID.unConstraintID;
    journaledAssign(log, count_, count_ + 1);
    if (replayable && !ready) {
      auto last = order_.last();
      if (last && !ready_.member(last.key)) {
        const Segment& l = *segments_.find(*last.value);
        if (l.replayable && l.filedAt == filedAt) {
          const std::int64_t id = *last.value;
          modifySegment(id, log, [&](Segment& s) {
            s.items.insertInPlace(item, std::move(c));
            if (changed) s.changed.insertInPlace(item);
          });
          journaledInsert(log, byId_, cid, {id, item});
          return {id, false};
        }
      }
    }
    Segment s;
    if (replayable) s.blockedOn = *c.contextOf.blockedBy.metas;
    s.items.insertInPlace(item, std::move(c));
    if (changed) s.changed.insertInPlace(item);
    s.replayable = replayable;
    s.filedAt = filedAt;
    const std::int64_t id = newSegment(std::move(s), ready, log);
    journaledInsert(log, byId_, cid, {id, item});
    return {id, true};
  }

  // The segment's first constraint, taken out (read with the segment's blocking set).
  T takeFirst(std::int64_t id, UndoLog* log = nullptr) {
    return takeOut(id, *segments_.find(id)->items.first().first, log);
  }

  // The segment's constraints before the item number `before` (all of them when it is absent),
  // moved to the end of the list, blocked on `blockedOn`, filed at `filedAt`. The segment they now
  // form and its generation.
  //
  // When only some move, the segment is split in two, and the smaller part takes a new segment
  // identifier: each constraint of that part is taken out of the segment and filed anew, and the
  // other part keeps the segment's identifier (the moved part with a new generation, so that the
  // waiters filed for the segment before cannot release it). A chain of constraints that each wait
  // for the next, released one per step from the end, then costs one constraint's work per step
  // instead of one per constraint still waiting.
  std::pair<std::int64_t, std::int64_t> moveToEnd(std::int64_t id, std::optional<std::int64_t> before,
                                                  const MetaSet& blockedOn, std::int64_t filedAt, UndoLog* log = nullptr) {
    Segment s = *segments_.find(id);
    std::int64_t movedId = id;
    if (before) {
      const std::size_t moving = s.items.countBelow(*before);
      if (moving < s.items.size() && 2 * moving > s.items.size()) {
        // The constraints that stay (from `before` on) take the new identifier, in the segment's
        // place in the list, with its blocking and state; the rest moves under the old one.
        Segment rest = s;
        rest.items = {};
        for (auto last = s.items.last(); last.first && *last.first >= *before; last = s.items.last())
          transfer(s, rest, nextSegment_, *last.first, log);
        s.changed = {};
        const std::int64_t restId = nextSegment_;
        journaledAssign(log, nextSegment_, checkedNextItem(nextSegment_));
        journaledInsert(log, order_, rest.key, restId);
        journaledInsert(log, segments_, restId, std::move(rest));
        s.replayable = true;
        return refileAtEnd(id, std::move(s), blockedOn, filedAt, log);
      }
      Segment front;
      front.replayable = true;
      for (auto first = s.items.first(); first.first && *first.first < *before; first = s.items.first())
        transfer(s, front, nextSegment_, *first.first, log);
      journaledInsert(log, segments_, id, std::move(s));
      movedId = nextSegment_;
      journaledAssign(log, nextSegment_, checkedNextItem(nextSegment_));
      s = std::move(front);
    } else {
      journaledErase(log, order_, s.key);
      ready_.eraseInPlace(s.key, log);
    }
    return refileAtEnd(movedId, std::move(s), blockedOn, filedAt, log);
  }

  std::int64_t generationOf(std::int64_t id) const { return segments_.find(id)->generation; }

  // Releases the segment when the waiter was filed for its current blocking.
  bool markReady(std::int64_t id, std::int64_t generation, UndoLog* log = nullptr) {
    const Segment* s = segments_.find(id);
    if (!s || s->generation != generation || ready_.member(s->key)) return false;
    ready_.insertInPlace(s->key, log);
    return true;
  }

  // Marks the stored constraint with this identifier as one whose trials must run again.
  bool markChanged(std::int64_t cid, UndoLog* log = nullptr) {
    const ItemPlace* at = byId_.find(cid);
    if (!at) return false;
    const Segment* s = segments_.find(at->segment);
    if (!s || !s->replayable || !s->items.find(at->item) || s->changed.contains(at->item)) return false;
    const std::int64_t item = at->item;
    modifySegment(at->segment, log, [&](Segment& changed) { changed.changed.insertInPlace(item); });
    return true;
  }

  // The first constraint in list order, taken out (read with its segment's blocking set); none
  // when the list is empty.
  std::optional<T> takeFirstInOrder() {
    const std::int64_t* id = order_.first().value;
    if (!id) return std::nullopt;
    return takeFirst(*id);
  }

  // The first constraint in list order with the identifier, taken out.
  std::optional<T> removeFirstWithId(ConstraintID cid, UndoLog* log = nullptr) {
    std::optional<std::pair<std::int64_t, std::int64_t>> at;
    order_.forEach([&](std::int64_t, std::int64_t id) {
      if (at) return;
      segments_.find(id)->items.forEach([&](std::int64_t item, const T& c) {
        if (!at && c.contextOf.constraintID == cid) at = std::pair<std::int64_t, std::int64_t>{id, item};
      });
    });
    if (!at) return std::nullopt;
    return takeOut(at->first, at->second, log);
  }

  // The entries of the list's maps: segments, their places in the order, the unblocked ones and the
  // identifiers, and the constraints in the segments.
  std::size_t entriesHeld() const { return segments_.size() + order_.size() + ready_.words() + byId_.size() + count_; }

  // Empties the list; numbers are never given twice, so waiters filed before stay inert.
  void clear(UndoLog* log = nullptr) {
    journaledAssign(log, segments_, {});
    journaledAssign(log, order_, {});
    journaledAssign(log, ready_, {});
    journaledAssign(log, byId_, {});
    journaledAssign(log, count_, std::size_t{0});
  }

 private:
  static std::int64_t checkedNextItem(std::int64_t n);

  // Changes the segment by `change`: in place when no log records the changes and nothing but
  // this list holds it, else as a changed copy put in its place.
  template <class F>
  void modifySegment(std::int64_t id, UndoLog* log, F&& change) {
    if (!log)
      if (Segment* s = segments_.exclusiveValue(id)) {
        change(*s);
        return;
      }
    Segment s = *segments_.find(id);
    change(s);
    journaledInsert(log, segments_, id, std::move(s));
  }

  // The segment's item, taken out (read with the segment's blocking set); a segment left empty
  // leaves the list.
  T takeOut(std::int64_t id, std::int64_t item, UndoLog* log) {
    std::optional<T> c;
    bool empty = false;
    std::int64_t key = 0;
    modifySegment(id, log, [&](Segment& s) {
      // Moved out when nothing else holds it, as the item leaves the segment below.
      if (T* owned = s.items.exclusiveValue(item)) {
        c = std::move(*owned);
        if (s.replayable) c->contextOf.blockedBy.metas = s.blockedOn;
      } else {
        c = read(s, *s.items.find(item));
      }
      const std::int64_t cid = c->contextOf.constraintID.unConstraintID;
      if (const ItemPlace* at = byId_.find(cid); at && at->segment == id && at->item == item)
        journaledErase(log, byId_, cid);
      s.items.eraseInPlace(item);
      s.changed.eraseInPlace(item);
      empty = s.items.empty();
      key = s.key;
    });
    journaledAssign(log, count_, count_ - 1);
    if (empty) {
      journaledErase(log, order_, key);
      ready_.eraseInPlace(key, log);
      journaledErase(log, segments_, id);
    }
    return std::move(*c);
  }
  // Moves the item `item` of `from` to `to`, the segment to be filed under `toId`.
  void transfer(Segment& from, Segment& to, std::int64_t toId, std::int64_t item, UndoLog* log) {
    const T& c = *from.items.find(item);
    journaledInsert(log, byId_, c.contextOf.constraintID.unConstraintID, {toId, item});
    to.items.insertInPlace(item, c);
    from.items.eraseInPlace(item);
    ++checkerWork().constraintsRefiled;
  }
  // Files the segment (out of the list order) under `id` at the end of the list, blocked on
  // `blockedOn`, with its next generation.
  std::pair<std::int64_t, std::int64_t> refileAtEnd(std::int64_t id, Segment s, const MetaSet& blockedOn,
                                                    std::int64_t filedAt, UndoLog* log) {
    s.key = nextKey_;
    journaledAssign(log, nextKey_, checkedNextItem(nextKey_));
    s.blockedOn = blockedOn;
    s.filedAt = filedAt;
    s.generation += 1;
    const std::int64_t generation = s.generation;
    journaledInsert(log, order_, s.key, id);
    journaledInsert(log, segments_, id, std::move(s));
    return {id, generation};
  }
  static T read(const Segment& s, const T& c) {
    if (!s.replayable) return c;
    T out = c;
    out.contextOf.blockedBy.metas = s.blockedOn;
    return out;
  }
  std::int64_t newSegment(Segment&& s, bool ready, UndoLog* log) {
    const std::int64_t id = nextSegment_;
    journaledAssign(log, nextSegment_, checkedNextItem(nextSegment_));
    s.key = nextKey_;
    journaledAssign(log, nextKey_, checkedNextItem(nextKey_));
    journaledInsert(log, order_, s.key, id);
    if (ready) ready_.insertInPlace(s.key, log);
    journaledInsert(log, segments_, id, std::move(s));
    return id;
  }

  // Where a constraint is stored: small and trivially copied, so that a recorded change keeps it in
  // the log entry itself.
  struct ItemPlace {
    std::int64_t segment;
    std::int64_t item;
  };

  DenseTable<Segment> segments_;      // by segment identifier
  DenseTable<std::int64_t> order_;    // segment identifiers by key
  NumberSet ready_;  // the keys of the unblocked ones
  DenseTable<ItemPlace> byId_;
  std::size_t count_ = 0;
  std::int64_t nextItem_ = 0;
  std::int64_t nextSegment_ = 0;
  std::int64_t nextKey_ = 0;
};

template <class T>
std::int64_t InstanceConstraintList<T>::checkedNextItem(std::int64_t n) {
  return checkedNext(n, "constraint insertion number");
}

inline constexpr std::size_t constraintKindCount = 4;
inline constexpr std::size_t kindIndex(ConstraintKind kind) { return static_cast<std::size_t>(kind); }
// No meta solved since the waiters of a kind were last released.
inline constexpr std::int64_t noPendingRelease = std::numeric_limits<std::int64_t>::max();

// A stored constraint waiting for a meta.
// For an instance constraint, `seq` is its segment and `generation` the segment's blocking the
// waiter was filed for.
struct Waiter {
  ConstraintKind kind;
  std::int64_t seq;
  std::int64_t generation = 0;
};

// The open solved-meta tracking regions, innermost first.
using SolvedMetaState = PersistentList<MetaSet>;

// An optional value shared by the copies of the state that hold it: copying a state for a trial
// then copies a reference, not the declaration's names and annotations. It is replaced, never
// changed in place.
template <class T>
class SharedOptional {
 public:
  SharedOptional() = default;
  SharedOptional(std::optional<T> x) : value_(x ? std::make_shared<const T>(std::move(*x)) : nullptr) {}
  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }

 private:
  std::shared_ptr<const T> value_;
};

template <Vocabulary B>
struct TypeCheckerState {
  SharedOptional<std::pair<syntax::GenericDecl<Expr<B>>, bool>> currentDecl;
  MetaStore<B> metaVariableCtx;
  ConstraintList<WithCtx<B, InferArgs<B>>> applicationConstraints;
  ConstraintList<WithCtx<B, Unify<B>>> unificationConstraints;
  InstanceConstraintList<WithCtx<B, Resolve<B>>> instanceConstraints;
  ConstraintList<WithCtx<B, Resolve<B>>> auxiliaryInstanceConstraints;
  std::int64_t freshNameState = 0;
  SolvedMetaState solvedMetaState;
  ConstraintID nextConstraintID{0};
  // Indices: the unsolved metas, the constraints waiting on each unsolved meta, and, per kind, the
  // constraints blocked on a copy of `unsolvedMetas` (every meta unsolved at the time), filed under
  // the store size at that time: solving any meta below that size releases them.
  //
  // Those last are released lazily: solving a meta only lowers its kind's threshold
  // (`releaseAllUnsolvedAbove`), and the waiters filed above the threshold are marked ready when
  // that kind's list is next read or filed into (`settleReleases`). A trial run that never reads the
  // instance list then costs nothing for the deferred instance constraints, where marking them all
  // ready on every solved meta made each trial as dear as the number of deferred constraints.
  // (A copy of the unsolved set is told from other sets by `sameTree`, so it is kept as a map.)
  MetaSet unsolvedMetas = MetaSet::shared();
  DenseTable<PersistentList<Waiter>> waiting;
  std::array<DenseTable<PersistentList<Waiter>>, constraintKindCount> waitingOnAllUnsolved;
  std::array<std::int64_t, constraintKindCount> releaseAllUnsolvedAbove{noPendingRelease, noPendingRelease,
                                                                        noPendingRelease, noPendingRelease};
  // The stored instance constraints (by identifier) whose trials read each unsolved meta: solving
  // the meta, or a unification constraint waiting on it, marks them changed.
  DenseTable<PersistentList<std::int64_t>> instanceReaders;
  // Metas whose readers are still to be marked.
  PersistentList<std::int64_t> pendingReaderMarks;
  // Shortcuts through chains of metas solved by metas, for the substitution of solved metas.
  MetaShortcuts<B> metaShortcuts;
  // While a trial runs on this state, the log its changes are recorded in; the maps and sets
  // above are changed through it, the fields `TrialFields` lists are saved whole by each trial.
  UndoLog* undoLog = nullptr;
};

// The fields of the state that a trial saves and restores whole instead of recording each change:
// they are small, or replaced rather than changed in place, so that keeping the old value costs a
// copy of a handle.
template <Vocabulary B>
struct TrialFields {
  SharedOptional<std::pair<syntax::GenericDecl<Expr<B>>, bool>> currentDecl;
  std::int64_t freshNameState = 0;
  SolvedMetaState solvedMetaState;
  ConstraintID nextConstraintID{0};
  std::array<std::int64_t, constraintKindCount> releaseAllUnsolvedAbove{};
  PersistentList<std::int64_t> pendingReaderMarks;
  MetaShortcuts<B> metaShortcuts;

  static TrialFields of(const TypeCheckerState<B>& st) {
    return {st.currentDecl,      st.freshNameState,     st.solvedMetaState, st.nextConstraintID,
            st.releaseAllUnsolvedAbove, st.pendingReaderMarks, st.metaShortcuts};
  }
  void restoreInto(TypeCheckerState<B>& st) && {
    st.currentDecl = std::move(currentDecl);
    st.freshNameState = freshNameState;
    st.solvedMetaState = std::move(solvedMetaState);
    st.nextConstraintID = nextConstraintID;
    st.releaseAllUnsolvedAbove = releaseAllUnsolvedAbove;
    st.pendingReaderMarks = std::move(pendingReaderMarks);
    st.metaShortcuts = std::move(metaShortcuts);
  }
};

template <Vocabulary B>
TypeCheckerState<B> emptyTypeCheckerState() {
  return {};
}

// Unblocked: no blocking set, or a meta of the set solved in the store.
template <Vocabulary B>
bool isUnblockedIn(const MetaStore<B>& store, const BlockingStatus& status) {
  if (!status.metas) return true;
  bool solved = false;
  status.metas->forEach([&](MetaID m) {
    if (solved) return;
    const MetaInfo<B>* info = store.find(m);
    solved = info && info->metaSolution.has_value();
  });
  return solved;
}

// The entries of the state's constraint lists and of the indices over constraints and metas, each
// map counted by its size.
template <Vocabulary B>
std::size_t constraintEntriesOf(const TypeCheckerState<B>& st) {
  std::size_t n = st.unificationConstraints.entriesHeld() + st.instanceConstraints.entriesHeld() +
                  st.applicationConstraints.entriesHeld() + st.auxiliaryInstanceConstraints.entriesHeld() +
                  st.waiting.size() + st.instanceReaders.size();
  for (const auto& index : st.waitingOnAllUnsolved) n += index.size();
  return n;
}
// Those and the metas' records.
template <Vocabulary B>
std::size_t stateEntriesOf(const TypeCheckerState<B>& st) {
  return st.metaVariableCtx.size() + constraintEntriesOf(st);
}

namespace state_detail {

template <Vocabulary B>
void markReady(TypeCheckerState<B>& st, const Waiter& w) {
  switch (w.kind) {
    case ConstraintKind::Unification:
      st.unificationConstraints.markReady(w.seq, st.undoLog);
      return;
    case ConstraintKind::Instance:
      st.instanceConstraints.markReady(w.seq, w.generation, st.undoLog);
      return;
    case ConstraintKind::Application:
      st.applicationConstraints.markReady(w.seq, st.undoLog);
      return;
    case ConstraintKind::AuxiliaryInstance:
      st.auxiliaryInstanceConstraints.markReady(w.seq, st.undoLog);
      return;
  }
}

// Marks ready the constraints of the kind that were blocked on every unsolved meta and have since
// been released by a solved meta.
template <Vocabulary B>
void settleReleases(TypeCheckerState<B>& st, ConstraintKind kind) {
  const std::size_t k = kindIndex(kind);
  const std::int64_t above = st.releaseAllUnsolvedAbove[k];
  if (above == noPendingRelease) return;
  auto& index = st.waitingOnAllUnsolved[k];
  for (auto last = index.last(); last && last.key > above; last = index.last()) {
    std::int64_t key = last.key;
    PersistentList<Waiter> ws = *last.value;
    for (const Waiter& w : ws) {
      markReady(st, w);
      ++checkerWork().wakeUps;
    }
    journaledErase(st.undoLog, index, key);
  }
  st.releaseAllUnsolvedAbove[k] = noPendingRelease;
}

// Notes that the stored instance constraints whose trials read the meta m are to be marked
// changed. Like the releases, the marks are made when the instance list is next visited
// (`settleInstanceReaders`): a trial that solves a meta many deferred constraints read, and
// never visits the instance list, then does not pay for them.
template <Vocabulary B>
void markInstanceReaders(TypeCheckerState<B>& st, std::int64_t m) {
  if (st.instanceReaders.find(m)) st.pendingReaderMarks = st.pendingReaderMarks.cons(m);
}

template <Vocabulary B>
void settleInstanceReaders(TypeCheckerState<B>& st) {
  PersistentList<std::int64_t> pending = st.pendingReaderMarks;
  st.pendingReaderMarks = {};
  for (std::int64_t m : pending) {
    const PersistentList<std::int64_t>* readers = st.instanceReaders.find(m);
    if (!readers) continue;
    PersistentList<std::int64_t> rs = *readers;
    for (std::int64_t cid : rs)
      if (st.instanceConstraints.markChanged(cid, st.undoLog)) ++checkerWork().wakeUps;
    journaledErase(st.undoLog, st.instanceReaders, m);
  }
}

// Stores the constraint at the end of its list and files it as unblocked or under its metas.
template <Vocabulary B, class T>
void storeConstraint(TypeCheckerState<B>& st, ConstraintList<T>& list, ConstraintKind kind, T c) {
  // A copy of the unsolved set holds no solved meta, so it blocks without a look at each meta.
  const bool onAllUnsolved = c.contextOf.blockedBy.metas && c.contextOf.blockedBy.metas->sameTree(st.unsolvedMetas);
  bool ready = !onAllUnsolved && isUnblockedIn(st.metaVariableCtx, c.contextOf.blockedBy);
  std::optional<MetaSet> waitsOn = ready ? std::nullopt : c.contextOf.blockedBy.metas;
  std::int64_t seq = list.append(std::move(c), ready, st.undoLog);
  if (!waitsOn) return;
  auto file = [&](DenseTable<PersistentList<Waiter>>& index, std::int64_t key) {
    const PersistentList<Waiter>* old = index.find(key);
    journaledInsert(st.undoLog, index, key, (old ? *old : PersistentList<Waiter>()).cons(Waiter{kind, seq}));
  };
  // Blocked on every unsolved meta: filed once, not once per meta. Releases still pending belong to
  // metas solved before this constraint was stored, so they are settled first.
  if (onAllUnsolved) {
    settleReleases(st, kind);
    file(st.waitingOnAllUnsolved[kindIndex(kind)], static_cast<std::int64_t>(st.metaVariableCtx.size()));
    return;
  }
  waitsOn->forEach([&](MetaID m) {
    file(st.waiting, m.id);
    if (kind == ConstraintKind::Unification) markInstanceReaders(st, m.id);
  });
}

// Whether a meta of `reads` is solved or has a unification constraint waiting on it.
template <Vocabulary B>
bool readsChanged(const TypeCheckerState<B>& st, const MetaSet& reads) {
  bool changed = false;
  reads.forEach([&](MetaID m) {
    if (changed) return;
    if (findMetaInfo(st.metaVariableCtx, m).metaSolution) {
      changed = true;
      return;
    }
    if (const PersistentList<Waiter>* waiters = st.waiting.find(m.id))
      for (const Waiter& w : *waiters)
        if (w.kind == ConstraintKind::Unification) changed = true;
  });
  return changed;
}

// Stores an instance constraint at the end of the list. `reads`, for a constraint the instance
// solver defers, holds the metas its trials read: while none of them is solved and no unification
// constraint waits on one, retrying it only moves it to the end of the list.
template <Vocabulary B>
bool blockedOnAllUnsolved(const TypeCheckerState<B>& st, const WithCtx<B, Resolve<B>>& c) {
  return c.contextOf.blockedBy.metas && c.contextOf.blockedBy.metas->sameTree(st.unsolvedMetas);
}

// Whether the instance constraint would be stored unblocked now.
template <Vocabulary B>
bool storedUnblocked(const TypeCheckerState<B>& st, const WithCtx<B, Resolve<B>>& c) {
  return !blockedOnAllUnsolved(st, c) && isUnblockedIn(st.metaVariableCtx, c.contextOf.blockedBy);
}

template <Vocabulary B>
void storeInstanceConstraint(TypeCheckerState<B>& st, WithCtx<B, Resolve<B>>&& c, const MetaSet* reads) {
  const bool onAllUnsolved = blockedOnAllUnsolved(st, c);
  const bool ready = storedUnblocked(st, c);
  std::optional<MetaSet> waitsOn = ready ? std::nullopt : c.contextOf.blockedBy.metas;
  auto& list = st.instanceConstraints;
  if (!waitsOn) {
    list.append(std::move(c), ready, false, -1, false, st.undoLog);
    return;
  }
  auto file = [&](DenseTable<PersistentList<Waiter>>& index, std::int64_t key, std::int64_t segment) {
    const PersistentList<Waiter>* old = index.find(key);
    journaledInsert(st.undoLog, index, key,
                    (old ? *old : PersistentList<Waiter>())
                        .cons(Waiter{ConstraintKind::Instance, segment, list.generationOf(segment)}));
  };
  if (!onAllUnsolved) {
    auto [segment, isNew] = list.append(std::move(c), false, false, -1, false, st.undoLog);
    waitsOn->forEach([&](MetaID m) { file(st.waiting, m.id, segment); });
    return;
  }
  settleReleases(st, ConstraintKind::Instance);
  const std::int64_t size = static_cast<std::int64_t>(st.metaVariableCtx.size());
  const std::int64_t cid = c.contextOf.constraintID.unConstraintID;
  const bool changed = reads && readsChanged(st, *reads);
  auto [segment, isNew] = list.append(std::move(c), false, reads != nullptr, size, changed, st.undoLog);
  if (isNew) file(st.waitingOnAllUnsolved[kindIndex(ConstraintKind::Instance)], size, segment);
  if (reads && !changed)
    reads->forEach([&](MetaID m) {
      const PersistentList<std::int64_t>* old = st.instanceReaders.find(m.id);
      journaledInsert(st.undoLog, st.instanceReaders, m.id, (old ? *old : PersistentList<std::int64_t>()).cons(cid));
    });
}

// Moves the unchanged constraints of a released, replayable segment that come before `before`
// (all of them when absent) to the end of the list, blocked on every unsolved meta: what retrying
// each of them in turn does.
template <Vocabulary B>
void requeueUnchangedInstances(TypeCheckerState<B>& st, std::int64_t segment, std::optional<std::int64_t> before) {
  settleReleases(st, ConstraintKind::Instance);
  const std::int64_t size = static_cast<std::int64_t>(st.metaVariableCtx.size());
  auto [moved, generation] = st.instanceConstraints.moveToEnd(segment, before, st.unsolvedMetas, size, st.undoLog);
  auto& index = st.waitingOnAllUnsolved[kindIndex(ConstraintKind::Instance)];
  const PersistentList<Waiter>* old = index.find(size);
  journaledInsert(st.undoLog, index, size,
                  (old ? *old : PersistentList<Waiter>()).cons(Waiter{ConstraintKind::Instance, moved, generation}));
}

// Marks ready every constraint waiting for the newly solved meta m.
template <Vocabulary B>
void releaseWaiters(TypeCheckerState<B>& st, MetaID m) {
  if (const PersistentList<Waiter>* waiters = st.waiting.find(m.id)) {
    PersistentList<Waiter> ws = *waiters;
    for (const Waiter& w : ws) {
      markReady(st, w);
      ++checkerWork().wakeUps;
    }
    journaledErase(st.undoLog, st.waiting, m.id);
  }
  markInstanceReaders(st, m.id);
  for (std::int64_t& above : st.releaseAllUnsolvedAbove) above = std::min(above, m.id);
}

template <Vocabulary B, class T>
void replaceList(TypeCheckerState<B>& st, ConstraintList<T>& list, ConstraintKind kind, const std::vector<T>& cs) {
  list.clear(st.undoLog);
  for (const auto& c : cs) storeConstraint(st, list, kind, c);
}

}  // namespace state_detail

// ---- The service object -------------------------------------------------------------------------

template <Vocabulary B>
class TypeChecker {
 public:
  TypeChecker(Logger& logger, FreeCtx<B> freeCtx, const InstanceDatabase<B>& db, TypeCheckerState<B> state)
      : logger_(logger), freeCtx_(std::move(freeCtx)), db_(db), state_(std::move(state)) {
    state_.undoLog = nullptr;
  }

  Logger& logger() { return logger_; }
  const FreeCtx<B>& getFreeCtx() const { return freeCtx_.getFreeCtx(); }
  FreeEnv<B> getFreeEnv() const { return freeCtx_.getFreeEnv(); }
  // Runs `action` with the entry in the declaration context; the context is restored afterwards on
  // every exit, while the action's state changes persist.
  template <class Action>
  auto addDeclEntryToContext(DeclCtxEntry<B> entry, Action&& action) {
    return freeCtx_.addDeclEntryToContext(std::move(entry), std::forward<Action>(action));
  }
  const InstanceDatabase<B>& getInstanceCandidates() const { return db_; }

  const TypeCheckerState<B>& getTypeCheckerState() const { return state_; }
  // The whole state replaced; inside a trial, the old state is recorded first.
  template <class F>
  void modifyTypeCheckerState(F&& f) {
    UndoLog* log = state_.undoLog;
    if (log) log->saveField(state_);
    state_ = f(state_);
    state_.undoLog = log;
  }
  // The state for the store operations, which change it field by field.
  TypeCheckerState<B>& state() { return state_; }

  // "_x" and the counter, which then advances.
  std::string getFreshName() {
    std::int64_t n = state_.freshNameState;
    state_.freshNameState = checkedNext(n, "fresh-name counter");
    return "_x" + std::to_string(n);
  }
  void clearFreshNames() { state_.freshNameState = 0; }

  // Runs `f`; when it raises a `CompileError`, the state goes back to what it was before `f` and
  // `handler(error)` runs. Other failures pass through, the state also set back.
  template <class F, class H>
  auto tryCatch(F&& f, H&& handler) -> std::invoke_result_t<F&> {
    TrialStart start = beginTrial();
    std::optional<CompileError> error;
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        f();
        commitTrial(start);
        return;
      } else {
        auto result = f();
        commitTrial(start);
        return result;
      }
    } catch (const CompileError& e) {
      error = e;
    } catch (...) {
      rollBackTrial(std::move(start));
      throw;
    }
    rollBackTrial(std::move(start));
    return handler(*error);
  }

  // ---- Trials ----
  // A trial runs on this checker's own state, its changes recorded in the checker's undo log, and
  // ends in one of three ways: committed (its changes stay; an enclosing trial can still take them
  // back), rolled back (the state is what it was when the trial began), or kept aside (rolled back,
  // its changes handed over for `adoptTrial` to make again). Trials nest.
  struct TrialStart {
    std::size_t mark;
    TrialFields<B> fields;
    bool outermost;
  };
  // The changes of a trial kept aside.
  struct TrialChanges {
    UndoLog::Entries entries;
    TrialFields<B> fields;
  };

  TrialStart beginTrial() {
    const bool outermost = state_.undoLog == nullptr;
    state_.undoLog = &undoLog_;
    return TrialStart{undoLog_.size(), TrialFields<B>::of(state_), outermost};
  }
  void commitTrial(const TrialStart& start) {
    if (start.outermost) endRecording();
  }
  void rollBackTrial(TrialStart start) {
    undoLog_.undoTo(start.mark);
    std::move(start.fields).restoreInto(state_);
    state_.undoLog = &undoLog_;
    if (start.outermost) endRecording();
  }
  TrialChanges keepTrialAside(TrialStart start) {
    TrialChanges changes{undoLog_.takeBackTo(start.mark), TrialFields<B>::of(state_)};
    std::move(start.fields).restoreInto(state_);
    state_.undoLog = &undoLog_;
    if (start.outermost) endRecording();
    return changes;
  }
  // Makes again the changes of a trial kept aside, on the state it began from.
  void adoptTrial(TrialChanges changes) {
    UndoLog* log = state_.undoLog;
    UndoLog::redo(std::move(changes.entries), log);
    std::move(changes.fields).restoreInto(state_);
    state_.undoLog = log;
  }

  // `DevError` "expression nested too deeply to type-check" when less than 1 MiB of stack is left.
  // The error names no place, so the test takes none.
  void checkStackDepth() const;

  // The checker operations the auxiliary input/output walk calls (defined in Monad.hpp).
  Expr<B> freshMetaExpr(const Provenance& p, const Expr<B>& type, const BoundCtx<Expr<B>>& ctx);
  Expr<B> createFreshInstanceConstraint(bool auxiliary, const BoundCtx<Expr<B>>& ctx, const Provenance& p,
                                        const SharedInstanceOrigin<B>& origin, Relevance relevance,
                                        const Expr<B>& goalType);

 private:
  void endRecording() {
    undoLog_.clear();
    state_.undoLog = nullptr;
  }

  Logger& logger_;
  FreeContext<B> freeCtx_;
  const InstanceDatabase<B>& db_;
  TypeCheckerState<B> state_;
  UndoLog undoLog_;
};

[[noreturn]] void nestedTooDeeply();

template <Vocabulary B>
void TypeChecker<B>::checkStackDepth() const {
  if (platform::stackBytesLeft() < platform::minimumStackLeft) nestedTooDeeply();
}

// Runs `computation(checker)` from `state`; the result and the final state.
template <Vocabulary B, class F>
auto runTypeCheckerT(Logger& logger, FreeCtx<B> freeCtx, const InstanceDatabase<B>& db, TypeCheckerState<B> state,
                     F&& computation) {
  TypeChecker<B> checker(logger, std::move(freeCtx), db, std::move(state));
  using R = std::invoke_result_t<F&, TypeChecker<B>&>;
  // The checker ends here, so its state moves out instead of being copied.
  checker.state().undoLog = nullptr;
  if constexpr (std::is_void_v<R>) {
    computation(checker);
    return std::pair<std::monostate, TypeCheckerState<B>>{std::monostate{}, std::move(checker.state())};
  } else {
    R result = computation(checker);
    return std::pair<R, TypeCheckerState<B>>{std::move(result), std::move(checker.state())};
  }
}

// ---- Checker state ------------------------------------------------------------------------------

template <Vocabulary B>
void clearMetaCtx(TypeChecker<B>& tc) {
  checkerWork().constraintEntriesLeft += static_cast<std::int64_t>(constraintEntriesOf(tc.getTypeCheckerState()));
  logDebug(tc.logger(), LoggingLevel::MaxDetail, platform::text("Clearing meta-variable context"));
  tc.modifyTypeCheckerState([](const TypeCheckerState<B>&) { return emptyTypeCheckerState<B>(); });
}

template <Vocabulary B, class F>
auto getsTypeCheckerState(TypeChecker<B>& tc, F&& f) {
  return f(tc.getTypeCheckerState());
}

inline SolvedMetaState enterSolvedMetaTrackingRegion(const SolvedMetaState& s) { return s.cons(MetaSet()); }
inline SolvedMetaState exitSolvedMetaTrackingRegion(const SolvedMetaState& s) {
  if (s.size() < 2) return SolvedMetaState();
  return s.tail().tail().cons(s.tail().front() | s.front());
}
inline SolvedMetaState registerSolvedMeta(MetaID m, const SolvedMetaState& s) {
  if (s.empty()) return s;
  return s.tail().cons(s.front().insert(m));
}
inline MetaSet getMostRecentlySolvedMetas(const SolvedMetaState& s) { return s.empty() ? MetaSet() : s.front(); }

// The metas solved while `computation` ran, nested regions included. A failure of the computation
// passes through and nothing after it runs.
template <Vocabulary B, class F>
MetaSet trackSolvedMetas(TypeChecker<B>& tc, F&& computation) {
  tc.state().solvedMetaState = enterSolvedMetaTrackingRegion(tc.state().solvedMetaState);
  computation();
  MetaSet solved = getMostRecentlySolvedMetas(tc.state().solvedMetaState);
  tc.state().solvedMetaState = exitSolvedMetaTrackingRegion(tc.state().solvedMetaState);
  return solved;
}

// The expression with its normal form in the environment, against the declaration context.
template <Vocabulary B>
GluedExpr<B> glueNBE(TypeChecker<B>& tc, const BoundEnv<B>& env, const Expr<B>& e) {
  return Glued(e, normaliseInEnv<B>(tc.logger(), tc.getFreeEnv(), env, e));
}

// ---- Meta store ---------------------------------------------------------------------------------

// The meta applied to the variables of the context, outermost first, as explicit relevant bound
// variables, in one node; the bare meta for the empty context.
template <Vocabulary B>
Expr<B> makeMetaExpr(const Provenance& p, MetaID m, const BoundCtx<Expr<B>>& ctx) {
  return Expr<B>::MetaOverContext(p, m, ctx.size());
}

template <class X>
Ix getMetaIndex(const PersistentList<X>& ctx, Lv lv) {
  return Ix(static_cast<std::int64_t>(ctx.size()) - lv.unLv - 1);
}

// An expression or value converted to the standard builtins, descoped naively (variables shown by
// index or level), cleaned for display and printed in the internal syntax.
template <class T>
platform::Doc prettyNaiveCleaned(const T& x) {
  return printAs(QuorlanLang::Internal, clean(print_detail::nameNaively(x)));
}

// The names of a context for printing, "_" for a binder without one.
template <Vocabulary B>
NamedBoundCtx printingNames(const BoundCtx<Expr<B>>& ctx) {
  std::vector<std::optional<syntax::Name>> names;
  names.reserve(ctx.size());
  for (const auto& b : ctx) names.push_back(syntax::nameOf(b).value_or("_"));
  return NamedBoundCtx::fromVector(names);
}

template <Vocabulary B>
std::pair<MetaID, Expr<B>> freshMeta(TypeChecker<B>& tc, const Provenance& p, const Expr<B>& type,
                                     const BoundCtx<Expr<B>>& ctx) {
  TypeCheckerState<B>& st = tc.state();
  MetaID m(static_cast<std::int64_t>(st.metaVariableCtx.size()));
  st.metaVariableCtx.insertInPlace(m, MetaInfo<B>{p, type, ctx, std::nullopt}, st.undoLog);
  st.unsolvedMetas.insertInPlace(m, st.undoLog);
  Expr<B> e = makeMetaExpr<B>(p, m, ctx);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("fresh-meta ") + prettyFriendly(WithContext(e, printingNames<B>(ctx))) +
           platform::text(" : ") + prettyNaiveCleaned(type);
  });
  return {m, e};
}

template <Vocabulary B>
const MetaStore<B>& getMetaVariableCtx(TypeChecker<B>& tc) {
  return tc.getTypeCheckerState().metaVariableCtx;
}
template <Vocabulary B>
const MetaInfo<B>& getMetaInfo(TypeChecker<B>& tc, MetaID m) {
  return findMetaInfo(tc.getTypeCheckerState().metaVariableCtx, m);
}
template <Vocabulary B>
Provenance getMetaProvenance(TypeChecker<B>& tc, MetaID m) {
  return getMetaInfo(tc, m).metaProvenance;
}
template <Vocabulary B>
Expr<B> getMetaType(TypeChecker<B>& tc, MetaID m) {
  return getMetaInfo(tc, m).metaType;
}
template <Vocabulary B>
BoundCtx<Expr<B>> getMetaCtx(TypeChecker<B>& tc, MetaID m) {
  return getMetaInfo(tc, m).metaCtx;
}
template <Vocabulary B>
Expr<B> getSubstMetaType(TypeChecker<B>& tc, MetaID m) {
  const MetaInfo<B>& info = getMetaInfo(tc, m);
  return substMetasAt(tc, Lv(static_cast<std::int64_t>(info.metaCtx.size())), info.metaType);
}
template <Vocabulary B>
std::vector<std::pair<MetaID, Expr<B>>> getSubstMetaTypes(TypeChecker<B>& tc, const MetaSet& ms) {
  std::vector<std::pair<MetaID, Expr<B>>> out;
  ms.forEach([&](MetaID m) { out.emplace_back(m, getSubstMetaType(tc, m)); });
  return out;
}
// No change for a meta not in the store.
template <Vocabulary B>
void updateMetaType(TypeChecker<B>& tc, MetaID m, const Expr<B>& type) {
  TypeCheckerState<B>& st = tc.state();
  st.metaVariableCtx.modifyInPlace(m, [&](MetaInfo<B>& info) { info.metaType = type; }, st.undoLog);
}
template <Vocabulary B>
MetaSet getUnsolvedMetas(TypeChecker<B>& tc) {
  return tc.getTypeCheckerState().unsolvedMetas;
}
template <Vocabulary B>
MetaSet getSolvedMetas(TypeChecker<B>& tc) {
  MetaSet out;
  tc.getTypeCheckerState().metaVariableCtx.forEach([&](MetaID m, const MetaInfo<B>& info) {
    if (info.metaSolution) out.insertInPlace(m);
  });
  return out;
}
template <Vocabulary B>
std::size_t getNumberOfMetasCreated(TypeChecker<B>& tc) {
  return tc.getTypeCheckerState().metaVariableCtx.size();
}

// "?n : <type>", the type printed verbosely.
template <Vocabulary B>
platform::Doc prettyMetaInternal(MetaID m, const Expr<B>& type) {
  return quorlan::pretty(m) + platform::text(" : ") + prettyNaiveCleaned(type);
}
template <Vocabulary B>
platform::Doc prettyMeta(TypeChecker<B>& tc, MetaID m) {
  return prettyMetaInternal<B>(m, getMetaType(tc, m));
}
template <Vocabulary B>
platform::Doc prettyMetas(TypeChecker<B>& tc, const MetaSet& ms) {
  std::vector<platform::Doc> docs;
  for (const auto& [m, t] : getSubstMetaTypes(tc, ms)) docs.push_back(prettyMetaInternal<B>(m, t));
  return prettySetLike(docs);
}

// The metas reachable from the expression's metas through constraints that share metas. A
// union-find over metas: each constraint joins its metas; the answer is every meta in a class of
// one of the expression's metas, among the metas that occur in the expression or a constraint.
template <Vocabulary B>
MetaSet getMetasLinkedToMetasIn(const std::vector<WithCtx<B, Constraint<B>>>& constraints, const Expr<B>& e) {
  std::map<std::int64_t, std::int64_t> parent;
  auto find = [&](std::int64_t x) {
    auto it = parent.try_emplace(x, x).first;
    std::int64_t root = x;
    while (parent[root] != root) root = parent[root];
    while (it->second != root) {
      std::int64_t next = it->second;
      it->second = root;
      it = parent.find(next);
    }
    return root;
  };
  for (const auto& c : constraints) {
    std::vector<MetaID> ms = metasIn(c.objectIn).toList();
    for (std::size_t i = 1; i < ms.size(); ++i) parent[find(ms[i].id)] = find(ms[0].id);
    if (!ms.empty()) find(ms[0].id);
  }
  MetaSet start = metasIn(e);
  std::set<std::int64_t> roots;
  start.forEach([&](MetaID m) { roots.insert(find(m.id)); });
  MetaSet out = start;
  for (const auto& [m, _] : parent)
    if (roots.count(find(m))) out.insertInPlace(MetaID(m));
  return out;
}

// ---- Substitution of solved metas ---------------------------------------------------------------

// Through the state's shortcuts, so that long chains of metas solved by metas are not walked
// link by link at every call.
template <Vocabulary B, class T>
T substMetas(TypeChecker<B>& tc, const T& x) {
  MetaStore<B> store = tc.getTypeCheckerState().metaVariableCtx;
  return subst<B>(tc.logger(), tc.getFreeEnv(), store, x, &tc.state().metaShortcuts);
}
template <Vocabulary B, class T>
T substMetasAt(TypeChecker<B>& tc, Lv d, const T& x) {
  MetaStore<B> store = tc.getTypeCheckerState().metaVariableCtx;
  return substAt<B>(tc.logger(), tc.getFreeEnv(), d, store, x, &tc.state().metaShortcuts);
}

// ---- Current declaration ------------------------------------------------------------------------

template <Vocabulary B>
void setCurrentDecl(TypeChecker<B>& tc, std::optional<std::pair<syntax::GenericDecl<Expr<B>>, bool>> decl) {
  std::int64_t& highWater = checkerWork().stateEntriesHighWater;
  highWater = std::max(highWater, static_cast<std::int64_t>(stateEntriesOf(tc.getTypeCheckerState())));
  tc.state().currentDecl = std::move(decl);
}

// The declaration with its solved metas substituted, written back.
template <Vocabulary B>
std::optional<std::pair<syntax::GenericDecl<Expr<B>>, bool>> getCurrentDeclAndUnused(TypeChecker<B>& tc) {
  const auto& stored = tc.getTypeCheckerState().currentDecl;
  if (!stored) return std::nullopt;
  std::optional<std::pair<syntax::GenericDecl<Expr<B>>, bool>> current = *stored;
  current->first = substMetas(tc, current->first);
  tc.state().currentDecl = current;
  return current;
}
template <Vocabulary B>
std::optional<syntax::GenericDecl<Expr<B>>> getCurrentDecl(TypeChecker<B>& tc) {
  auto d = getCurrentDeclAndUnused(tc);
  if (!d) return std::nullopt;
  return d->first;
}

// ---- Constraint store ---------------------------------------------------------------------------

template <Vocabulary B>
ConstraintID generateFreshConstraintID(TypeChecker<B>& tc) {
  ConstraintID id = tc.state().nextConstraintID;
  tc.state().nextConstraintID = ConstraintID{checkedNext(id.unConstraintID, "constraint identifier")};
  return id;
}
template <Vocabulary B>
ConstraintContext<B> createFreshConstraintCtx(TypeChecker<B>& tc, const Provenance& p, const BoundCtx<Expr<B>>& ctx) {
  return ConstraintContext<B>{generateFreshConstraintID(tc), p, BlockingStatus{}, ctx};
}
template <Vocabulary B>
ConstraintContext<B> copyContext(TypeChecker<B>& tc, const ConstraintContext<B>& old,
                                 const std::optional<BoundCtx<Expr<B>>>& ctx = std::nullopt) {
  return ConstraintContext<B>{generateFreshConstraintID(tc), old.creationProvenance, BlockingStatus{},
                              ctx ? *ctx : old.boundContext};
}

template <Vocabulary B>
std::vector<WithCtx<B, Unify<B>>> getActiveUnificationConstraints(TypeChecker<B>& tc) {
  return tc.getTypeCheckerState().unificationConstraints.toVector();
}
template <Vocabulary B>
std::vector<WithCtx<B, Resolve<B>>> getActiveInstanceConstraints(TypeChecker<B>& tc) {
  return tc.getTypeCheckerState().instanceConstraints.toVector();
}
template <Vocabulary B>
std::vector<WithCtx<B, InferArgs<B>>> getActiveApplicationConstraints(TypeChecker<B>& tc) {
  return tc.getTypeCheckerState().applicationConstraints.toVector();
}
template <Vocabulary B>
std::vector<WithCtx<B, Resolve<B>>> getActiveAuxiliaryInstanceConstraints(TypeChecker<B>& tc) {
  return tc.getTypeCheckerState().auxiliaryInstanceConstraints.toVector();
}

// Unification, instance, application, then auxiliary constraints, each list in its order.
template <Vocabulary B>
std::vector<WithCtx<B, Constraint<B>>> activeConstraintsOf(const TypeCheckerState<B>& st) {
  std::vector<WithCtx<B, Constraint<B>>> out;
  auto add = [&](const auto& list) {
    list.forEach([&](std::int64_t, const auto& c) { out.push_back(WithContext(Constraint<B>(c.objectIn), c.contextOf)); });
  };
  add(st.unificationConstraints);
  add(st.instanceConstraints);
  add(st.applicationConstraints);
  add(st.auxiliaryInstanceConstraints);
  return out;
}
template <Vocabulary B>
std::vector<WithCtx<B, Constraint<B>>> getActiveConstraints(TypeChecker<B>& tc) {
  return activeConstraintsOf(tc.getTypeCheckerState());
}
template <Vocabulary B>
std::set<std::int64_t> getActiveConstraintIDs(TypeChecker<B>& tc) {
  std::set<std::int64_t> out;
  for (const auto& c : getActiveConstraints(tc)) out.insert(c.contextOf.constraintID.unConstraintID);
  return out;
}

template <Vocabulary B>
void setUnificationConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, Unify<B>>>& cs) {
  auto& st = tc.state();
  state_detail::replaceList(st, st.unificationConstraints, ConstraintKind::Unification, cs);
}
// The instance list replaced by `first` then `then`, each in its order.
template <Vocabulary B>
void setInstanceConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, Resolve<B>>>& first,
                            const std::vector<WithCtx<B, Resolve<B>>>& then = {}) {
  auto& st = tc.state();
  st.instanceConstraints.clear(st.undoLog);
  for (const auto& c : first) state_detail::storeInstanceConstraint(st, WithCtx<B, Resolve<B>>(c), nullptr);
  for (const auto& c : then) state_detail::storeInstanceConstraint(st, WithCtx<B, Resolve<B>>(c), nullptr);
}
template <Vocabulary B>
void setApplicationConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, InferArgs<B>>>& cs) {
  auto& st = tc.state();
  state_detail::replaceList(st, st.applicationConstraints, ConstraintKind::Application, cs);
}
template <Vocabulary B>
void setAuxiliaryInstanceConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, Resolve<B>>>& cs) {
  auto& st = tc.state();
  state_detail::replaceList(st, st.auxiliaryInstanceConstraints, ConstraintKind::AuxiliaryInstance, cs);
}

// ---- Printing constraints in the log ------------------------------------------------------------

template <Vocabulary B>
platform::Doc prettyValueIn(const ConstraintContext<B>& ctx, const Value<B>& v) {
  return prettyFriendly(WithContext(v, printingNames<B>(ctx.boundContext)));
}
template <Vocabulary B>
platform::Doc prettyExprIn(const ConstraintContext<B>& ctx, const Expr<B>& e) {
  return prettyFriendly(WithContext(e, printingNames<B>(ctx.boundContext)));
}

template <Vocabulary B>
platform::Doc prettyGoal(const ConstraintContext<B>& ctx, const Unify<B>& u) {
  return unificationGoalLayout(prettyValueIn(ctx, u.first), prettyValueIn(ctx, u.second));
}
template <Vocabulary B>
platform::Doc prettyGoal(const ConstraintContext<B>& ctx, const Resolve<B>& r) {
  return instanceGoalLayout(quorlan::pretty(r.instanceSolution), prettyValueIn(ctx, goalExpr(r.instanceGoal)));
}
template <Vocabulary B>
platform::Doc prettyGoal(const ConstraintContext<B>& ctx, const InferArgs<B>& i) {
  const ArgInsertionProblem<B>& p = i.argInsertionProblem;
  std::vector<platform::Doc> args;
  for (const auto& a : p.uncheckedArgs) args.push_back(prettyExprIn(ctx, a.expr));
  return applicationGoalLayout(
      quorlan::pretty(i.exprSolution),
      argInsertionProblemLayout(prettyExprIn(ctx, solutionSoFar(p)), prettyExprIn(ctx, p.currentExpectedType), args),
      quorlan::pretty(i.typeSolution));
}
template <Vocabulary B>
platform::Doc prettyGoal(const ConstraintContext<B>& ctx, const Constraint<B>& c) {
  return std::visit([&](const auto& x) { return prettyGoal(ctx, x); }, c);
}

// A stored constraint in the constraint frame.
template <Vocabulary B, class C>
platform::Doc prettyStoredConstraint(const WithCtx<B, C>& c) {
  return prettyConstraint(c.contextOf, prettyGoal(c.contextOf, c.objectIn));
}

template <Vocabulary B, class C>
void logAddedConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, C>>& cs) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    std::vector<platform::Doc> entries;
    for (const auto& c : cs) entries.push_back(prettyStoredConstraint<B>(c));
    platform::Doc out = platform::text("add-constraints:");
    if (!entries.empty()) out = out + platform::hardline() + platform::indent(2, vsep(entries));
    return out;
  });
}
// The same entry for one constraint, without a list made for it when nothing is logged.
template <Vocabulary B, class C>
void logAddedConstraint(TypeChecker<B>& tc, const WithCtx<B, C>& c) {
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("add-constraints:") + platform::hardline() +
           platform::indent(2, vsep(std::vector<platform::Doc>{prettyStoredConstraint<B>(c)}));
  });
}

// Logs, then appends; an empty list logs nothing.
template <Vocabulary B>
void addUnificationConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, Unify<B>>>& cs) {
  if (cs.empty()) return;
  logAddedConstraints<B>(tc, cs);
  auto& st = tc.state();
  for (const auto& c : cs) state_detail::storeConstraint(st, st.unificationConstraints, ConstraintKind::Unification, c);
}
template <Vocabulary B>
void addInstanceConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, Resolve<B>>>& cs) {
  if (cs.empty()) return;
  logAddedConstraints<B>(tc, cs);
  auto& st = tc.state();
  for (const auto& c : cs) state_detail::storeInstanceConstraint(st, WithCtx<B, Resolve<B>>(c), nullptr);
}
// One new constraint, stored as given (moved in, not copied).
template <Vocabulary B>
void addInstanceConstraint(TypeChecker<B>& tc, WithCtx<B, Resolve<B>> c) {
  logAddedConstraint<B>(tc, c);
  state_detail::storeInstanceConstraint(tc.state(), std::move(c), nullptr);
}
// An instance constraint the instance solver defers, with the metas its trials read.
template <Vocabulary B>
void deferInstanceConstraint(TypeChecker<B>& tc, WithCtx<B, Resolve<B>> c, const MetaSet& reads) {
  logAddedConstraint<B>(tc, c);
  state_detail::storeInstanceConstraint(tc.state(), std::move(c), &reads);
}
template <Vocabulary B>
void addApplicationConstraint(TypeChecker<B>& tc, const WithCtx<B, InferArgs<B>>& c) {
  logAddedConstraint<B>(tc, c);
  auto& st = tc.state();
  state_detail::storeConstraint(st, st.applicationConstraints, ConstraintKind::Application, c);
}
// Logs the header even for an empty list.
template <Vocabulary B>
void addAuxiliaryInstanceConstraints(TypeChecker<B>& tc, const std::vector<WithCtx<B, Resolve<B>>>& cs) {
  logAddedConstraints<B>(tc, cs);
  auto& st = tc.state();
  for (const auto& c : cs)
    state_detail::storeConstraint(st, st.auxiliaryInstanceConstraints, ConstraintKind::AuxiliaryInstance, c);
}
template <Vocabulary B>
void addAuxiliaryInstanceConstraint(TypeChecker<B>& tc, WithCtx<B, Resolve<B>> c) {
  logAddedConstraint<B>(tc, c);
  auto& st = tc.state();
  state_detail::storeConstraint(st, st.auxiliaryInstanceConstraints, ConstraintKind::AuxiliaryInstance, std::move(c));
}

// Developer error "Could not find instance constraint with ID #n to delete".
[[noreturn]] void constraintToDeleteNotFound(ConstraintID id);

// The first instance constraint with the identifier, else the first auxiliary one, removed.
template <Vocabulary B>
WithCtx<B, Resolve<B>> removeInstanceConstraint(TypeChecker<B>& tc, ConstraintID id) {
  auto& st = tc.state();
  if (auto removed = st.instanceConstraints.removeFirstWithId(id, st.undoLog)) return *removed;
  auto& list = st.auxiliaryInstanceConstraints;
  std::optional<std::int64_t> found;
  list.forEach([&](std::int64_t seq, const WithCtx<B, Resolve<B>>& c) {
    if (!found && c.contextOf.constraintID == id) found = seq;
  });
  if (found) {
    WithCtx<B, Resolve<B>> c = *list.find(*found);
    list.erase(*found, st.undoLog);
    return c;
  }
  constraintToDeleteNotFound(id);
}

// The unblocking test against the meta store as it is now; later solutions do not change it.
template <Vocabulary B>
auto getIsUnblockedFn(TypeChecker<B>& tc) {
  MetaStore<B> store = tc.getTypeCheckerState().metaVariableCtx;
  return [store](const auto& c) { return isUnblockedIn<B>(store, c.contextOf.blockedBy); };
}

}  // namespace quorlan::typecheck
