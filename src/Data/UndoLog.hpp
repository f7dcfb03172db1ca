#pragma once
// A log of changes to structures that are changed in place, each change kept as the value it
// replaced, so that a run of changes can be taken back: a trial changes the structures it shares
// with nothing else in place, and a failed trial replays its part of the log backwards instead of
// running on a copy (a copy shares every node, so that each change would then copy a path).
//
// Applying an entry swaps the value it keeps with the one in place. Taking a change back thus
// leaves the entry holding the changed value, and applying the entries again, in their order,
// makes the changes again: the taken-back entries of a trial are the trial's changes, to be made
// later or dropped.
//
// An entry points at the map or field it changed: they must stay where they are for as long as the
// entry is kept.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Data/PersistentMap.hpp"

namespace quorlan {

class UndoLog {
 public:
  class Entry {
   public:
    Entry() = default;
    Entry(Entry&& other) noexcept
        : swap_(other.swap_),
          drop_(other.drop_),
          target_(other.target_),
          key_(other.key_),
          owned_(std::exchange(other.owned_, nullptr)),
          present_(other.present_) {
      std::memcpy(small_, other.small_, sizeof(small_));
    }
    Entry& operator=(Entry&& other) noexcept {
      if (this != &other) {
        this->~Entry();
        new (this) Entry(std::move(other));
      }
      return *this;
    }
    ~Entry() {
      if (owned_) drop_(owned_);
    }

    void apply() { swap_(*this); }

   private:
    friend class UndoLog;
    void (*swap_)(Entry&) = nullptr;
    void (*drop_)(void*) = nullptr;       // frees `owned_`
    void* target_ = nullptr;
    std::int64_t key_ = 0;
    // A value kept by this entry (a map's held value, a field's value when not small, a replaced
    // entry), or null for none.
    void* owned_ = nullptr;
    alignas(std::int64_t) unsigned char small_[16] = {};
    bool present_ = false;
  };
  using Entries = std::vector<Entry>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Records the entry of `map` under `key` (or its absence) before a change to it.
  template <class V>
  void saveEntry(PersistentMap<std::int64_t, V>& map, std::int64_t key) {
    Entry& e = entries_.emplace_back();
    e.swap_ = &swapMapEntry<V>;
    e.drop_ = &dropHeld<V>;
    e.target_ = &map;
    e.key_ = key;
    pack<V>(e, map.storedAt(key));
  }
  // The same, with the value held there already known.
  template <class V>
  void saveEntry(PersistentMap<std::int64_t, V>& map, std::int64_t key,
                 std::optional<typename PersistentMap<std::int64_t, V>::StoredValue> held) {
    Entry& e = entries_.emplace_back();
    e.swap_ = &swapMapEntry<V>;
    e.drop_ = &dropHeld<V>;
    e.target_ = &map;
    e.key_ = key;
    pack<V>(e, std::move(held));
  }

  // Records the value of a field before a change to it.
  template <class T>
  void saveField(T& field) {
    Entry& e = entries_.emplace_back();
    e.swap_ = &swapField<T>;
    e.target_ = &field;
    if constexpr (isSmall<T>) {
      std::memcpy(e.small_, &field, sizeof(T));
    } else {
      e.drop_ = &dropOwned<T>;
      e.owned_ = new T(field);
    }
  }

  // Records the entry of a structure under `key` before a change to it, `old` being the value it
  // holds there (or nothing). Applying the entry calls `Exchange(target, key, slot)`, which must put
  // `slot` in place (remove the key when it is empty) and leave in `slot` what was there.
  // A small trivially copyable value is kept in the entry itself, any other in a box of its own.
  template <class T, auto Exchange>
  void saveExchange(void* target, std::int64_t key, std::optional<T> old) {
    Entry& e = entries_.emplace_back();
    e.target_ = target;
    e.key_ = key;
    if constexpr (isSmall<T>) {
      e.swap_ = &exchangeSmallEntry<T, Exchange>;
      e.present_ = old.has_value();
      if (old) std::memcpy(e.small_, &*old, sizeof(T));
    } else {
      e.swap_ = &exchangeEntry<T, Exchange>;
      e.drop_ = &dropOwned<T>;
      if (old) e.owned_ = new T(std::move(*old));
    }
  }

  // Takes back every change recorded since the log had `size` entries, latest first, and drops
  // their entries.
  void undoTo(std::size_t size) {
    while (entries_.size() > size) {
      entries_.back().apply();
      entries_.pop_back();
    }
  }

  // Takes back every change recorded since the log had `size` entries, latest first, and hands
  // over their entries, which `redo` applies again.
  Entries takeBackTo(std::size_t size) {
    for (std::size_t i = entries_.size(); i-- > size;) entries_[i].apply();
    Entries out(std::make_move_iterator(entries_.begin() + static_cast<std::ptrdiff_t>(size)),
                std::make_move_iterator(entries_.end()));
    entries_.resize(size);
    return out;
  }

  // Makes again, in their order, the changes whose entries `takeBackTo` gave; the entries then
  // record those changes once more, and are appended to `log` when one is given.
  static void redo(Entries entries, UndoLog* log) {
    for (Entry& e : entries) e.apply();
    if (log)
      log->entries_.insert(log->entries_.end(), std::make_move_iterator(entries.begin()),
                           std::make_move_iterator(entries.end()));
  }

  void clear() { entries_.clear(); }

 private:
  template <class T>
  static constexpr bool isSmall = std::is_trivially_copyable_v<T> && sizeof(T) <= 16;

  template <class V>
  using Held = typename PersistentMap<std::int64_t, V>::StoredValue;
  template <class V>
  static constexpr bool heldInBox = !std::is_same_v<Held<V>, V>;

  // A map's held value goes into the entry as a plain pointer keeping its count (a small value as
  // its bytes) and comes out as a handle again.
  template <class V>
  static void pack(Entry& e, std::optional<Held<V>> value) {
    e.present_ = value.has_value();
    if (!value) return;
    if constexpr (heldInBox<V>) {
      e.owned_ = PersistentMap<std::int64_t, V>::releaseStored(std::move(*value));
    } else {
      static_assert(isSmall<V>);
      std::memcpy(e.small_, &*value, sizeof(V));
    }
  }
  template <class V>
  static std::optional<Held<V>> unpack(Entry& e) {
    if (!e.present_) return std::nullopt;
    if constexpr (heldInBox<V>) {
      return PersistentMap<std::int64_t, V>::adoptStored(std::exchange(e.owned_, nullptr));
    } else {
      V v;
      std::memcpy(&v, e.small_, sizeof(V));
      return v;
    }
  }

  template <class V>
  static void swapMapEntry(Entry& e) {
    auto& map = *static_cast<PersistentMap<std::int64_t, V>*>(e.target_);
    std::optional<Held<V>> slot = unpack<V>(e);
    map.exchangeStored(e.key_, slot);
    pack<V>(e, std::move(slot));
  }

  template <class T>
  static void dropOwned(void* p) {
    delete static_cast<T*>(p);
  }
  template <class V>
  static void dropHeld(void* p) {
    if constexpr (heldInBox<V>) PersistentMap<std::int64_t, V>::adoptStored(p);
  }
  template <class T, auto Exchange>
  static void exchangeEntry(Entry& e) {
    // The entry's box is reused when a value goes back into it.
    T* kept = static_cast<T*>(std::exchange(e.owned_, nullptr));
    std::optional<T> slot;
    if (kept) slot.emplace(std::move(*kept));
    Exchange(e.target_, e.key_, slot);
    if (slot) {
      if (kept)
        *kept = std::move(*slot);
      else
        kept = new T(std::move(*slot));
      e.owned_ = kept;
    } else {
      delete kept;
    }
  }

  template <class T, auto Exchange>
  static void exchangeSmallEntry(Entry& e) {
    std::optional<T> slot;
    if (e.present_) {
      std::array<unsigned char, sizeof(T)> bytes;
      std::memcpy(bytes.data(), e.small_, sizeof(T));
      slot = std::bit_cast<T>(bytes);
    }
    Exchange(e.target_, e.key_, slot);
    e.present_ = slot.has_value();
    if (slot) std::memcpy(e.small_, &*slot, sizeof(T));
  }

  template <class T>
  static void swapField(Entry& e) {
    T& field = *static_cast<T*>(e.target_);
    if constexpr (isSmall<T>) {
      unsigned char now[sizeof(T)];
      std::memcpy(now, &field, sizeof(T));
      std::memcpy(&field, e.small_, sizeof(T));
      std::memcpy(e.small_, now, sizeof(T));
    } else {
      using std::swap;
      swap(field, *static_cast<T*>(e.owned_));
    }
  }

  Entries entries_;
};

// `map[key] = value`, `map` without `key`, and `field = value`, each recorded in `log` when one is
// given.
template <class V>
void journaledInsert(UndoLog* log, PersistentMap<std::int64_t, V>& map, std::int64_t key, V value) {
  if (log) log->saveEntry(map, key);
  map.insertInPlace(key, std::move(value));
}
template <class V>
void journaledErase(UndoLog* log, PersistentMap<std::int64_t, V>& map, std::int64_t key) {
  if (!map.find(key)) return;
  if (log) log->saveEntry(map, key);
  map.eraseInPlace(key);
}
template <class T>
void journaledAssign(UndoLog* log, T& field, T value) {
  if (log) log->saveField(field);
  field = std::move(value);
}

}  // namespace quorlan
