// Argument records read from and written to spines of expressions and of values alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// What the tests need of an expression kind: a named leaf and a display.
template <class E>
struct Kind;
// The primary template is only declared, so a kind without a specialisation fails to compile
// instead of falling back to a default. Expression leaves carry no provenance, which lets a test
// compare one by its display alone.
template <>
struct Kind<Expr<Builtin>> {
  static Expr<Builtin> leaf(const std::string& name) { return Expr<Builtin>::FreeVar(noProvenance, s::userIdentifier(name)); }
  static std::string show(const Expr<Builtin>& e, int prec = 0) { return showExpr(e, prec); }
};
template <>
struct Kind<Value<Builtin>> {
  // A value leaf is built from the identifier alone, with no provenance to pass, so both
  // specialisations can offer the same signature.
  static Value<Builtin> leaf(const std::string& name) { return Value<Builtin>::VFreeVar(s::userIdentifier(name)); }
  static std::string show(const Value<Builtin>& v, int prec = 0) { return showValue(v, prec); }
};

// The origin is a function-local static, so it is built once and shared by the provenances of all
// calls. The checks below rely on two separate calls comparing equal.
Provenance someProvenance() {
  static const auto origin = s::mkOrigin({s::User{}}, "args.qlx");
  return s::mkProvenance({3, 1}, {3, 4}, origin);
}

// Fixture run once per expression kind. Input spines are built from arguments that differ from a
// freshly made explicit argument in provenance, visibility and relevance alike, so a check can
// tell an argument that was carried through from one that was rebuilt out of its expression.
template <class E>
class ArgsRecords : public ::testing::Test {
 protected:
  static E leaf(const std::string& name) { return Kind<E>::leaf(name); }
  static std::string show(const E& e) { return Kind<E>::show(e); }

  // An argument as the user wrote it: with a provenance, implicit, irrelevant.
  static Arg<E> written(const std::string& name) {
    return Arg<E>{someProvenance(), s::Implicit(false), s::Irrelevant, leaf(name)};
  }
  static ArgList<E> spine(const std::vector<std::string>& names) {
    ArgList<E> out;
    for (const auto& n : names) out.push_back(written(n));
    return out;
  }

  // The argument exactly as given: provenance, visibility (kind and flag), relevance, expression.
  static void expectArg(const Arg<E>& a, const Provenance& p, Visibility v, Relevance r, const std::string& name) {
    EXPECT_TRUE(a.provenance == p);
    EXPECT_EQ(a.visibility, v);
    EXPECT_EQ(a.relevance, r);
    // Displays are compared, not nodes, because that works for expressions and values through the
    // same helper.
    EXPECT_EQ(show(a.expr), show(leaf(name)));
  }
  static void expectExplicit(const Arg<E>& a, const std::string& name) {
    // This is the form an operand takes when the record kept only its expression: the writer has
    // no provenance to restore and marks it explicit and relevant.
    expectArg(a, noProvenance, s::Explicit, s::Relevant, name);
  }
  static void expectUnchanged(const Arg<E>& a, const std::string& name) {
    expectArg(a, someProvenance(), s::Implicit(false), s::Irrelevant, name);
  }
};

using Kinds = ::testing::Types<Expr<Builtin>, Value<Builtin>>;
// The suite's base class depends on the type parameter, so the test bodies must reach fixture
// members through this or TestFixture; an unqualified name would not be found.
TYPED_TEST_SUITE(ArgsRecords, Kinds);

// All arguments in these spines are implicit and irrelevant, yet reading succeeds whenever the
// count fits. Visibility and relevance are therefore not part of the match.
TYPED_TEST(ArgsRecords, ReadingTestsTheLengthOnly) {
  using E = TypeParam;
  using R = TensorOp2Args<E>;
  std::optional<R> r = IsArgs<R>::readSpine(this->spine({"d", "x", "y"}));
  // The assertion ends the test on an empty result, before the optional is dereferenced below.
  ASSERT_TRUE(r);
  // The dimensions are the whole element; the operands only their expressions.
  this->expectUnchanged(r->tensorOp2Dims, "d");
  EXPECT_EQ(this->show(r->tensorOp2Arg1), this->show(this->leaf("x")));
  EXPECT_EQ(this->show(r->tensorOp2Arg2), this->show(this->leaf("y")));

  // The record has exactly three positions. Two arguments leave one unfilled, and four leave one
  // over with no list field to absorb it, so both reads give nothing.
  EXPECT_FALSE(IsArgs<R>::readSpine(this->spine({"d", "x"})));
  EXPECT_FALSE(IsArgs<R>::readSpine(this->spine({"d", "x", "y", "z"})));
  EXPECT_FALSE(IsArgs<Op1Args<E>>::readSpine({}));
  EXPECT_TRUE(IsArgs<Op1Args<E>>::readSpine(this->spine({"x"})));
}

TYPED_TEST(ArgsRecords, ListFieldsTakeTheRestAndMayBeEmpty) {
  using E = TypeParam;
  // The two arguments fill the fixed fields, which leaves zero elements for the list.
  std::optional<VecLitArgs<E>> vec = IsArgs<VecLitArgs<E>>::readSpine(this->spine({"t", "n"}));
  ASSERT_TRUE(vec);
  EXPECT_TRUE(vec->vecLitElements.empty());
  // An empty list field does not relax the fixed part: one argument cannot fill the two leading
  // positions.
  EXPECT_FALSE(IsArgs<VecLitArgs<E>>::readSpine(this->spine({"t"})));

  // Three fixed positions come before the elements here, so three arguments are the minimum and
  // two are refused.
  std::optional<StackTensorArgs<E>> stack = IsArgs<StackTensorArgs<E>>::readSpine(this->spine({"t", "n", "ds"}));
  ASSERT_TRUE(stack);
  EXPECT_TRUE(stack->stackElements.empty());
  EXPECT_FALSE(IsArgs<StackTensorArgs<E>>::readSpine(this->spine({"t", "n"})));

  std::optional<VectorToListArgs<E>> list =
      IsArgs<VectorToListArgs<E>>::readSpine(this->spine({"t", "n", "a", "b", "c"}));
  ASSERT_TRUE(list);
  // Five arguments less the two fixed ones leave three elements. The size must be asserted first,
  // since the next line indexes the last of them.
  ASSERT_EQ(list->vectorToListArgs.size(), 3u);
  EXPECT_EQ(this->show(list->vectorToListArgs[2]), this->show(this->leaf("c")));
}

// Fields come in two sorts: whole arguments, which are written back untouched, and bare
// expressions, for which the writer must choose visibility and relevance. These cases pin down
// both that choice and the position of each field.
TYPED_TEST(ArgsRecords, WrittenLayouts) {
  using E = TypeParam;
  // The lambda captures nothing, so it has no this and has to name the static helper through
  // TestFixture.
  auto l = [](const std::string& n) { return TestFixture::leaf(n); };

  ArgList<E> toList = IsArgs<VectorToListArgs<E>>::writeSpine(
      VectorToListArgs<E>{this->written("t"), this->written("n"), {l("a"), l("b"), l("c")}});
  // Two leading arguments plus three list elements make five; the elements start at position 2, so
  // the last is at 4.
  ASSERT_EQ(toList.size(), 5u);
  this->expectUnchanged(toList[0], "t");
  this->expectUnchanged(toList[1], "n");
  this->expectExplicit(toList[2], "a");
  this->expectExplicit(toList[4], "c");

  ArgList<E> vec = IsArgs<VecLitArgs<E>>::writeSpine(VecLitArgs<E>{this->written("t"), l("d"), {l("e1"), l("e2")}});
  ASSERT_EQ(vec.size(), 4u);
  this->expectUnchanged(vec[0], "t");
  // The dimension of a vector literal is held as a bare expression and written as implicit and
  // irrelevant.
  this->expectArg(vec[1], noProvenance, s::implicitArgVisibility, s::Irrelevant, "d");
  this->expectExplicit(vec[2], "e1");
  this->expectExplicit(vec[3], "e2");

  ArgList<E> stack = IsArgs<StackTensorArgs<E>>::writeSpine(
      StackTensorArgs<E>{this->written("t"), l("n"), this->written("ds"), {l("x"), l("y")}});
  ASSERT_EQ(stack.size(), 5u);
  this->expectUnchanged(stack[0], "t");
  // Unlike the dimension of a vector literal, the first dimension of a stack is written as
  // relevant, though it is still implicit.
  this->expectArg(stack[1], noProvenance, s::implicitArgVisibility, s::Relevant, "n");
  this->expectUnchanged(stack[2], "ds");
  this->expectExplicit(stack[3], "x");
  this->expectExplicit(stack[4], "y");

  ArgList<E> foreach = IsArgs<ForeachTensorArgs<E>>::writeSpine(
      ForeachTensorArgs<E>{this->written("t"), l("n"), this->written("ds"), l("f")});
  ASSERT_EQ(foreach.size(), 4u);
  // Both foreach records follow the stack's rule for the dimension at position 1: implicit but
  // relevant.
  this->expectArg(foreach[1], noProvenance, s::implicitArgVisibility, s::Relevant, "n");
  ArgList<E> foreachVector =
      IsArgs<ForeachVectorArgs<E>>::writeSpine(ForeachVectorArgs<E>{this->written("t"), l("n"), l("f")});
  ASSERT_EQ(foreachVector.size(), 3u);
  this->expectArg(foreachVector[1], noProvenance, s::implicitArgVisibility, s::Relevant, "n");

  ArgList<E> fromNat = IsArgs<FromNatToSimpleArgs<E>>::writeSpine(FromNatToSimpleArgs<E>{l("x"), this->written("dom")});
  ASSERT_EQ(fromNat.size(), 2u);
  // The operand comes before the domain argument. In the index variant below, the size precedes
  // both, which moves the operand to position 1.
  this->expectExplicit(fromNat[0], "x");
  this->expectUnchanged(fromNat[1], "dom");

  ArgList<E> toIndex = IsArgs<FromNatToIndexArgs<E>>::writeSpine(
      FromNatToIndexArgs<E>{this->written("size"), l("x"), this->written("dom")});
  ASSERT_EQ(toIndex.size(), 3u);
  this->expectUnchanged(toIndex[0], "size");
  this->expectExplicit(toIndex[1], "x");
  this->expectUnchanged(toIndex[2], "dom");
}

TYPED_TEST(ArgsRecords, ReadingThenWritingKeepsArgumentFieldsAndMakesOperandsExplicit) {
  using E = TypeParam;
  // Every element implicit, irrelevant and with a provenance: the argument fields come back as they
  // were, the operand fields as fresh explicit arguments.
  ArgList<E> in = this->spine({"t", "n", "f", "d", "xs"});
  // Reading drops the provenance, visibility and relevance of f, d and xs, so writing the record
  // again normalises the spine and does not reproduce it.
  std::optional<FoldListArgs<E>> fold = IsArgs<FoldListArgs<E>>::readSpine(in);
  ASSERT_TRUE(fold);
  ArgList<E> out = IsArgs<FoldListArgs<E>>::writeSpine(*fold);
  ASSERT_EQ(out.size(), 5u);
  this->expectUnchanged(out[0], "t");
  this->expectUnchanged(out[1], "n");
  this->expectExplicit(out[2], "f");
  this->expectExplicit(out[3], "d");
  this->expectExplicit(out[4], "xs");

  // The accessor is the same pair.
  const auto& access = accessSpine<IfArgs<E>>();
  // One leading argument and three operands: t survives whole, while c comes back explicit
  // although it was read as implicit.
  std::optional<IfArgs<E>> r = access.getExpr(this->spine({"t", "c", "a", "b"}));
  ASSERT_TRUE(r);
  ArgList<E> back = access.mkExpr(*r);
  this->expectUnchanged(back[0], "t");
  this->expectExplicit(back[1], "c");
}

TYPED_TEST(ArgsRecords, NetworkApplicationDisplay) {
  using E = TypeParam;
  auto show = [](const E& e, int prec) { return Kind<E>::show(e, prec); };
  NetworkAppArgs<E> r{this->leaf("x")};
  // The expected field text is the leaf shown at precedence 0, because the braces already delimit
  // it.
  std::string x = Kind<E>::show(this->leaf("x"), 0);
  EXPECT_EQ(showNetworkAppArgs(r, show), "NetworkAppArgs {networkAppArg = " + x + "}");
  // Precedence 10 is the last without parentheses; 11 adds them around the whole record.
  EXPECT_EQ(showNetworkAppArgs(r, show, 10), "NetworkAppArgs {networkAppArg = " + x + "}");
  EXPECT_EQ(showNetworkAppArgs(r, show, 11), "(NetworkAppArgs {networkAppArg = " + x + "})");
  // List elements are separated by a bare comma, with no space, and are not parenthesised.
  EXPECT_EQ(showNetworkAppArgsList(std::vector<NetworkAppArgs<E>>{r, r}, show),
            "[NetworkAppArgs {networkAppArg = " + x + "},NetworkAppArgs {networkAppArg = " + x + "}]");
}

TEST(NetworkAppArgs, EqualityAndHashFollowTheExpression) {
  using E = Expr<Builtin>;
  E x = E::FreeVar(noProvenance, s::userIdentifier("x"));
  // Same name but another provenance, to show that equality ignores where an expression was
  // written.
  E xElsewhere = E::FreeVar(someProvenance(), s::userIdentifier("x"));
  E y = E::FreeVar(noProvenance, s::userIdentifier("y"));
  EXPECT_TRUE(NetworkAppArgs<E>{x} == NetworkAppArgs<E>{xElsewhere});
  EXPECT_FALSE(NetworkAppArgs<E>{x} == NetworkAppArgs<E>{y});
  EXPECT_TRUE(NetworkAppArgs<E>{x} != NetworkAppArgs<E>{y});
  // The record adds nothing of its own to the hash, with or without a salt, so it hashes exactly
  // as its expression does.
  EXPECT_EQ(hash(NetworkAppArgs<E>{x}), hash(x));
  EXPECT_EQ(hashWithSalt(42, NetworkAppArgs<E>{x}), hashWithSalt(42, x));
  EXPECT_NE(hashWithSalt(42, NetworkAppArgs<E>{x}), hashWithSalt(42, NetworkAppArgs<E>{y}));
}

}  // namespace
}  // namespace quorlan::test
