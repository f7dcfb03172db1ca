#pragma once
// A map from object addresses to small values, for the per-assertion results that the queries of a
// set keep by address. Open addressing with linear probing in one array: an insertion or a lookup
// touches one or two slots and allocates nothing until the table grows, where a node map allocates
// a node per entry and frees each again. Entries are never erased one by one; `clear` empties the
// table and keeps its room for the next set.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace quorlan {

template <class K, class V>
class PointerMap {
public:
    // The value kept for key, or null.
    V* find(const K* key) {
        if (size_ == 0) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == key) return &s.value;
            if (s.key == nullptr) return nullptr;
        }
    }
    const V* find(const K* key) const { return const_cast<PointerMap*>(this)->find(key); }
    bool contains(const K* key) const { return find(key) != nullptr; }

    // Keeps value for key, which must not be kept already (and must not be null); the reference is
    // valid until the next insertion.
    V& insert(const K* key, const V& value) {
        static_assert(std::is_trivially_copyable_v<V>);
        if (2 * (size_ + 1) > capacity_) grow();
        std::size_t i = home(key);
        while (slots_[i].key != nullptr) i = (i + 1) & mask_;
        slots_[i].key = key;
        slots_[i].value = value;
        ++size_;
        return slots_[i].value;
    }

    // Room for n entries without growing.
    void reserve(std::size_t n) {
        if (2 * n > capacity_) rehash(std::bit_ceil(2 * n));
    }

    void clear() {
        if (size_ == 0) return;
        for (std::size_t i = 0; i < capacity_; ++i) slots_[i].key = nullptr;
        size_ = 0;
    }

    std::size_t size() const { return size_; }

private:
    // A slot's value is read only while its key is set.
    struct Slot {
        const K* key;
        V value;
    };

    std::size_t home(const K* key) const {
        // Objects are at least 8 bytes apart; the multiplication spreads the address's middle bits
        // over the high ones, which index the table.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    void grow() { rehash(capacity_ == 0 ? 64 : 2 * capacity_); }

    void rehash(std::size_t capacity) {
        std::unique_ptr<Slot[]> old = std::move(slots_);
        const std::size_t oldCapacity = capacity_;
        slots_ = std::make_unique_for_overwrite<Slot[]>(capacity);
        for (std::size_t i = 0; i < capacity; ++i) slots_[i].key = nullptr;
        capacity_ = capacity;
        mask_ = capacity - 1;
        shift_ = 64 - std::countr_zero(capacity);
        size_ = 0;
        for (std::size_t i = 0; i < oldCapacity; ++i)
            if (old[i].key != nullptr) insert(old[i].key, old[i].value);
    }

    std::unique_ptr<Slot[]> slots_;
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    int shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace quorlan
