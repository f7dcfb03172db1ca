#pragma once
// Bound contexts: the binders in scope, innermost first, one per bound variable. The binder at
// position i (0 at the head) is the one De Bruijn index i names; the length is the binding depth.
//
// Contexts are persistent: extending one puts a cell in front and shares the rest, in O(1), and
// never changes the context it came from. Their operations (lookups, naming, the runner that
// carries a context through a pass) are built on top of these types elsewhere.

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "Data/DeBruijn.hpp"
#include "Data/LocalRc.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Name.hpp"

namespace quorlan {

// An immutable singly linked list whose extensions share their tail. Its cells are shared by
// `LocalRc` handles: one thread at a time (see Data/LocalRc.hpp).
template <class T>
class PersistentList {
  struct Cell {
    T head;
    LocalRc<const Cell> tail;
    std::size_t length;
    // The lists and cells that hold this cell, kept by their handles.
    mutable std::uint32_t holders = 0;

    Cell(T h, LocalRc<const Cell> t)
        : head(std::move(h)), tail(std::move(t)), length(tail ? tail->length + 1 : 1) {}
    // Frees a long run of uniquely held cells in a loop rather than by recursion.
    ~Cell() {
      LocalRc<const Cell> next = std::move(tail);
      while (next && next.use_count() == 1) {
        LocalRc<const Cell> after = std::move(const_cast<Cell&>(*next).tail);
        next = std::move(after);
      }
    }
  };

 public:
  PersistentList() = default;

  // Builds the list whose head is items.front().
  static PersistentList fromVector(const std::vector<T>& items) {
    PersistentList l;
    for (auto it = items.rbegin(); it != items.rend(); ++it) l = l.cons(*it);
    return l;
  }

  // The list with `item` in front; this list is unchanged and shared.
  PersistentList cons(T item) const { return PersistentList(LocalRc<const Cell>::make(std::move(item), head_)); }

  bool empty() const { return !head_; }
  std::size_t size() const { return head_ ? head_->length : 0; }
  // The first element; the list must not be empty.
  const T& front() const { return head_->head; }
  // The list without its first element; the list must not be empty.
  PersistentList tail() const { return PersistentList(head_->tail); }
  // The list without its first n elements (the empty one when it has no more); shared. O(n),
  // counting one holder only.
  PersistentList dropped(std::size_t n) const {
    if (n == 0) return *this;
    if (n >= size()) return PersistentList();
    const Cell* c = head_.get();
    for (; n > 1; --n) c = c->tail.get();
    return PersistentList(c->tail);
  }
  // The element at position i (0 at the head), or nullptr when the list is shorter.
  const T* find(std::size_t i) const {
    const Cell* c = head_.get();
    for (; c && i > 0; --i) c = c->tail.get();
    return c ? &c->head : nullptr;
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    explicit const_iterator(const Cell* c) : cell_(c) {}
    reference operator*() const { return cell_->head; }
    pointer operator->() const { return &cell_->head; }
    const_iterator& operator++() {
      cell_ = cell_->tail.get();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.cell_ == b.cell_; }

   private:
    const Cell* cell_ = nullptr;
  };

  const_iterator begin() const { return const_iterator(head_.get()); }
  const_iterator end() const { return const_iterator(); }

  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

  // True when both are the very same list (the same cells), so their elements are equal.
  bool sameList(const PersistentList& other) const { return head_ == other.head_; }

 private:
  explicit PersistentList(LocalRc<const Cell> h) : head_(std::move(h)) {}
  LocalRc<const Cell> head_;
};

// The bound context over a binder payload T: binders whose types are expressions, values, or
// nothing (std::monostate) when only names and display forms matter.
template <class T>
using BoundCtx = PersistentList<syntax::Binder<T>>;

// The trail with the call of `operation` (made at `location`) put in front.
platform::CallTrail addCallToTrail(platform::CallTrail trail, std::string operation,
                                   std::source_location location = std::source_location::current());

// "Internal scoping error during <where>: the bound context of length '<n>' is smaller than the
// found DB index 𝓲<i>", raised as a developer error carrying `trail`.
[[noreturn]] void outOfBoundsError(const platform::Doc& where, std::size_t ctxLength, Ix ix, platform::CallTrail trail,
                                   std::source_location location = std::source_location::current());

// One optional name per binder of a bound context, in the same order: absent for a binder shown
// by its type only.
using NamedBoundCtx = PersistentList<std::optional<syntax::Name>>;

}  // namespace quorlan
