// The single-thread counted handle: it counts holders exactly, frees a node once when the last one
// lets go (by the node's own `freeLast` when it has one), survives assignments from handles that
// live inside the node being let go, and keeps the shared structures built on it one pointer wide.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Data/BoundCtx.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Data/LocalRc.hpp"
#include "Data/PersistentMap.hpp"

namespace quorlan {
namespace {

// A list cell that records its freeing; each test reads and resets the count.
struct Cell {
  static inline int freed = 0;
  int value = 0;
  LocalRc<const Cell> next;
  mutable std::uint32_t holders = 0;
  Cell(int v, LocalRc<const Cell> n) : value(v), next(std::move(n)) {}
  ~Cell() { ++freed; }
};

// A node freed through its own hook instead of `delete`.
struct Hooked {
  static inline std::vector<int> hooked;
  int tag = 0;
  mutable std::uint32_t holders = 0;
  explicit Hooked(int t) : tag(t) {}
  static void freeLast(const Hooked* n) noexcept {
    hooked.push_back(n->tag);
    delete n;
  }
};

TEST(LocalRc, CountsHoldersAndFreesOnceWhenTheLastGoes) {
  Cell::freed = 0;
  {
    auto a = LocalRc<const Cell>::make(1, nullptr);
    EXPECT_EQ(a.use_count(), 1u);
    LocalRc<const Cell> b = a;  // copy
    LocalRc<const Cell> c;
    c = b;  // copy assignment
    EXPECT_EQ(a.use_count(), 3u);
    EXPECT_TRUE(a == c);
    LocalRc<const Cell> d = std::move(b);  // move: no new holder, `b` empty
    EXPECT_FALSE(b);
    EXPECT_TRUE(b == nullptr);
    EXPECT_EQ(a.use_count(), 3u);
    LocalRc<const Cell>& self = d;
    d = self;  // self-assignment keeps the node
    d = std::move(self);
    EXPECT_EQ(a.use_count(), 3u);
    EXPECT_EQ(d->value, 1);
    c.reset();
    d = nullptr;
    EXPECT_EQ(a.use_count(), 1u);
    EXPECT_EQ(Cell::freed, 0);
    LocalRc<const Cell> e = LocalRc<const Cell>(a.get());  // holding a raw node counts one more
    EXPECT_EQ(a.use_count(), 2u);
  }
  EXPECT_EQ(Cell::freed, 1);

  Hooked::hooked.clear();
  {
    auto h = LocalRc<Hooked>::make(7);
    auto g = h;
    h = LocalRc<Hooked>::make(8);  // 7 keeps a holder
    EXPECT_TRUE(Hooked::hooked.empty());
    g.reset();
    EXPECT_EQ(Hooked::hooked, std::vector<int>{7});
  }
  EXPECT_EQ(Hooked::hooked, (std::vector<int>{7, 8}));
}

TEST(LocalRc, AssigningAHandleHeldByTheNodeLetGoKeepsWhatItHolds) {
  // 3 -> 2 -> 1, held only by `list`: stepping to the tail, by copy or by move, frees the head
  // after the tail has been taken.
  Cell::freed = 0;
  auto list = LocalRc<const Cell>::make(3, LocalRc<const Cell>::make(2, LocalRc<const Cell>::make(1, nullptr)));
  list = list->next;
  EXPECT_EQ(Cell::freed, 1);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->value, 2);
  EXPECT_EQ(list.use_count(), 1u);
  list = std::move(const_cast<Cell&>(*list).next);
  EXPECT_EQ(Cell::freed, 2);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->value, 1);
  list.reset();
  EXPECT_EQ(Cell::freed, 3);
}

// A handle is one pointer, and the shared structures built on it carry no wider handle.
static_assert(sizeof(LocalRc<const Cell>) == sizeof(void*));
static_assert(sizeof(Expr<Builtin>) == sizeof(void*));
static_assert(sizeof(Value<Builtin>) == sizeof(void*));
static_assert(sizeof(BoundEnv<Builtin>) == sizeof(void*));
static_assert(sizeof(BoundCtx<Expr<Builtin>>) == sizeof(void*));
static_assert(sizeof(PersistentMap<std::int64_t, std::int64_t>) == sizeof(void*));
// The count shares a word with the kind, the meta bit and the loose bound in a node's common part.
static_assert(sizeof(ExprNode<Builtin>) == 16);

}  // namespace
}  // namespace quorlan
