#pragma once
// `LocalRc<T>`: a handle to a node shared by counting its holders, for the compiler's immutable
// trees and lists (expression nodes, environment cells, the nodes of persistent maps and lists).
//
// The count is a plain integer inside the node, so a handle is one pointer wide, a node carries no
// separate control block, and copying or dropping a handle is a plain increment or decrement.
// (`std::shared_ptr` counts with a locked read-modify-write as soon as the process has a second
// thread, and this one always has: the large-stack thread and the background worker.)
//
// THE OBJECTS A `LocalRc` HOLDS MUST NOT BE SHARED BETWEEN THREADS THAT RUN AT THE SAME TIME.
// Two threads counting one node at once would lose counts: the node would be freed while still in
// use, or never. That holds here because one thread at a time makes, shares and drops these nodes:
// - a command's work runs on the large-stack thread (Platform/Stack.cpp) while the thread that
//   started it waits for it to end; starting and joining a thread order every count made before
//   with every count made after;
// - the background worker (Platform/Background.hpp) only hashes files and writes byte buffers that
//   its owner hands over; it never sees a node.
// A new use of threads must keep it so: a node is handed to another thread only when the first no
// longer touches it, through something that orders memory (a join, a mutex, a thread's start).
//
// What the node must provide:
//   mutable std::uint32_t holders = 0;        the count, kept by the handles only
// and may provide
//   static void freeLast(const T*) noexcept;  how a node is freed when its last holder lets go
// (for a node whose real type is named by a tag it holds, or that frees its children without
// recursion); without it the node is freed by `delete`. Freeing must not throw.
//
// A count does not overflow in practice: 2^32 holders of one node would take 32 GiB of handles.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace quorlan {

template <class T>
class LocalRc {
  using Mutable = std::remove_const_t<T>;

 public:
  LocalRc() noexcept = default;
  LocalRc(std::nullptr_t) noexcept {}
  // Holds `p` (which may already have holders); null for null.
  explicit LocalRc(T* p) noexcept : p_(p) { retain(); }

  // A new node built from `args`, with this handle its one holder. The node is built non-const, so
  // that code holding it alone (`use_count() == 1`) may change it in place.
  template <class... Args>
  static LocalRc make(Args&&... args) {
    return LocalRc(new Mutable(std::forward<Args>(args)...));
  }

  LocalRc(const LocalRc& other) noexcept : p_(other.p_) { retain(); }
  LocalRc(LocalRc&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  LocalRc& operator=(const LocalRc& other) noexcept {
    // Counted before the old node goes: `other` may live inside it.
    T* p = other.p_;
    other.retain();
    reset();
    p_ = p;
    return *this;
  }
  LocalRc& operator=(LocalRc&& other) noexcept {
    // Taken before the old node goes: `other` may live inside it.
    T* p = std::exchange(other.p_, nullptr);
    reset();
    p_ = p;
    return *this;
  }
  ~LocalRc() { reset(); }

  // Lets go of the node (emptied first, so that nothing freed with it can reach it through this).
  void reset() noexcept {
    T* p = std::exchange(p_, nullptr);
    if (p != nullptr && --p->holders == 0) free(p);
  }
  void swap(LocalRc& other) noexcept { std::swap(p_, other.p_); }

  T* get() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // The number of handles holding the node; 0 for an empty handle.
  std::uint32_t use_count() const noexcept { return p_ != nullptr ? p_->holders : 0; }

  // Whether both hold the very same node.
  friend bool operator==(const LocalRc& a, const LocalRc& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const LocalRc& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  void retain() const noexcept {
    if (p_ != nullptr) ++p_->holders;
  }
  static void free(T* p) noexcept {
    if constexpr (requires { Mutable::freeLast(p); })
      Mutable::freeLast(p);
    else
      delete p;
  }

  T* p_ = nullptr;
};

}  // namespace quorlan
