/*
 * Builds very long and very deep expressions and checks how reading, elaborating and printing cope
 * with them. Length along a chain must be accepted, while real nesting is refused beyond 1000
 * levels with an ordinary parse error. Exhausting the stack would end the whole test process
 * instead of failing one assertion.
 */
#include <gtest/gtest.h>

#include <string>

#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::syntax {
namespace {

using testing::describe;
using testing::parseExpr;

// Long chains are read, folded and printed in loops: none of these may exhaust the stack.
TEST(Stress, HundredThousandLongChains) {
  constexpr int n = 100000;
  std::string conjunction = "a0";
  std::string cons;
  std::string list = "[";
  for (int i = 1; i < n; ++i) conjunction.append(" and a").append(std::to_string(i));
  // The chain stays open until `nil` closes it: two elements give `x0 :: x1 :: nil`.
  for (int i = 0; i < n; ++i) cons.append("x").append(std::to_string(i)).append(" :: ");
  cons += "nil";
  for (int i = 0; i < n; ++i) list.append(i ? ", " : "").append(std::to_string(i));
  list += "]";

  // Pointers let the checks below tell by address which chain is in hand.
  for (const std::string* text : {&conjunction, &cons, &list}) {
    const ParseResult<Expr> e = parseExpr(*text);
    ASSERT_EQ(e.index(), 0u) << describe(e);
    const std::string external = layoutAsText(printExternal(std::get<0>(e)));
    // A loose bound: blanks and breaks may differ from the input, but a text cut short would fall
    // below it.
    EXPECT_GT(external.size(), text->size() / 2);
    if (text == &cons) {
      EXPECT_GT(layoutAsText(printInternal(std::get<0>(e))).size(), text->size());
    }
    if (text == &conjunction) {
      // Reading the output back also puts tree equality to work on a long chain.
      const ParseResult<Expr> again = parseExpr(external);
      ASSERT_EQ(again.index(), 0u) << describe(again);
      EXPECT_EQ(std::get<0>(again), std::get<0>(e));
    }
  }
}

TEST(Stress, NestingDeeperThanTheLimitIsAParseError) {
  const auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "x";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // Bare parentheses are tested on both sides of the limit, 1000 accepted and 1001 refused.
  EXPECT_EQ(parseExpr(nested(1000, "(", ")")).index(), 0u);
  for (const std::string& text :
       {nested(1001, "(", ")"), nested(1001, "[", "]"), nested(1001, "not ", ""), nested(1001, "f (", ")"),
        nested(1001, "\\y -> (", ")")}) {
    const ParseResult<Expr> r = parseExpr(text);
    ASSERT_EQ(r.index(), 1u) << text.substr(0, 20);
    // Other error alternatives would also have index 1, so the kind is checked before its text.
    const auto* raw = std::get_if<RawParseError>(&std::get<1>(r));
    ASSERT_NE(raw, nullptr) << describe(r);
    EXPECT_NE(raw->text.find("nested too deeply"), std::string::npos) << raw->text;
  }
  // Chains of one operator, binders and lets are not nesting.
  std::string binders;
  // Each turn leaves an else branch open for the next, and the last `y` fills the final one. That
  // makes 15000 constructs, each at the tail of the one before.
  for (int i = 0; i < 5000; ++i)
    binders.append("forall x").append(std::to_string(i)).append(" . let y = x in if y then y else ");
  binders += "y";
  EXPECT_EQ(parseExpr(binders).index(), 0u);
}

}  // namespace
}  // namespace quorlan::syntax
