// Bound contexts: persistent lists of binders and of names.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "Data/BoundCtx.hpp"

namespace quorlan {
namespace {

using syntax::noProvenance;
using syntax::Relevance;

TEST(BoundContexts, PersistentListsShareTheirTails) {
  BoundCtx<std::monostate> base = BoundCtx<std::monostate>().cons(
      syntax::Binder<std::monostate>{noProvenance, syntax::mkDefaultBinderDisplayForm("a"), syntax::Explicit,
                                     Relevance::Relevant, {}});
  auto extended = base.cons(syntax::Binder<std::monostate>{noProvenance, syntax::mkDefaultBinderDisplayForm("b"),
                                                           syntax::Explicit, Relevance::Relevant, {}});
  EXPECT_EQ(base.size(), 1u);
  EXPECT_EQ(extended.size(), 2u);
  EXPECT_EQ(syntax::nameOf(extended.front()), "b");
  // Index 0 is the binder added last, so index 1 reaches into the tail. Comparing addresses and
  // not values shows that `cons` reused the node of `base` instead of copying it.
  EXPECT_EQ(extended.find(1), &base.front());
  EXPECT_EQ(extended.find(2), nullptr);
  EXPECT_EQ(extended.tail().size(), 1u);

  // The vector's first element becomes the front of the list.
  NamedBoundCtx names = NamedBoundCtx::fromVector({"x", std::nullopt});
  EXPECT_EQ(*names.front(), "x");
  // A long context is released without recursion.
  NamedBoundCtx longCtx;
  // Every step makes the old list the tail of the new one, so a release that recursed once per
  // node would go 100000 calls deep.
  for (int i = 0; i < 100000; ++i) longCtx = longCtx.cons(std::nullopt);
  EXPECT_EQ(longCtx.size(), 100000u);
}

}  // namespace
}  // namespace quorlan
