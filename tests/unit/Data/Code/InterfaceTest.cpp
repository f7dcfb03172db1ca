// Builtin patterns and access functions over expressions and values.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Data/Builtin/Interface/MiniVocabulary.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using SE = Expr<Builtin>;
using SV = Value<Builtin>;

SE var(const std::string& name) { return SE::FreeVar(noProvenance, s::userIdentifier(name)); }
SE bi(Builtin b) { return SE::Builtin(noProvenance, std::move(b)); }
Arg<SE> ex(SE e) { return s::explicitArg(std::move(e)); }

// A provenance that is not empty, for checks that matching ignores where a node came from. The
// origin is a function-local static, so it is built once, on the first call.
Provenance somewhere() {
  static const auto origin = s::mkOrigin({s::User{}}, "patterns.qlx");
  return s::mkProvenance({2, 1}, {2, 9}, origin);
}

TEST(BuiltinPatterns, LiteralViewsNeedAnEmptySpine) {
  SE lit = INatLiteral<SE>(3);
  EXPECT_EQ(matchINatLiteral(lit), 3);
  // Applying the literal leaves the same builtin at the head but gives it one argument, and that
  // alone makes both matchers refuse it.
  SE applied = App(lit, {ex(var("x"))});
  EXPECT_FALSE(matchINatLiteral(applied));
  EXPECT_FALSE(getDim(applied));
  // The builtin node's provenance does not matter to recognition.
  EXPECT_EQ(matchINatLiteral(SE::Builtin(somewhere(), Builtin{s::BuiltinConstructor{s::NatLiteral{4}}})), 4);
}

TEST(BuiltinPatterns, AnApplicationOfAnApplicationIsNoBuiltinApplication) {
  SE andB = bi(s::BuiltinFunction{s::And{}});
  // UnsafeApp keeps the inner application as the function of the outer one. The three arguments
  // that a tensor conjunction takes are all there, split one and two, so the refusals below come
  // from the nesting and not from a missing argument.
  SE nested = SE::UnsafeApp(SE::UnsafeApp(andB, {ex(var("d"))}), {ex(var("x")), ex(var("y"))});
  EXPECT_FALSE(accessBuiltinC<SE>().getExpr(nested));
  EXPECT_FALSE(accessAndTensor<SE>().getExpr(nested));
  EXPECT_FALSE(getBuiltin(accessAndBuiltin<Builtin>(), nested));
  // The outer application alone carries one argument, as many as a nil takes. A matcher that
  // looked through the inner application and read only the outer spine would wrongly accept this.
  SE nestedNil = SE::UnsafeApp(SE::UnsafeApp(bi(s::BuiltinConstructor{s::Nil{}}), {ex(var("A"))}), {ex(var("B"))});
  EXPECT_FALSE(matchINil(nestedNil));
  // The flat application of the same arguments is recognised.
  EXPECT_TRUE(accessAndTensor<SE>().getExpr(App(andB, {ex(var("d")), ex(var("x")), ex(var("y"))})));
}

TEST(BuiltinPatterns, BuildingWithNoArgumentsGivesABareBuiltinWithoutProvenance) {
  std::vector<SE> built{INatLiteral<SE>(1), INatType<SE>(), IBoolLiteral<SE>(true), IIndexLiteral<SE>(0),
                        mkBuiltin<SE>(accessAndBuiltin<Builtin>(), unit, {}),
                        accessBuiltinC<SE>().mkExpr({Builtin{s::BuiltinFunction{s::Or{}}}, {}})};
  for (const SE& e : built) {
    // The pointer is null when the node is something else, such as an application with an empty
    // spine, so the assertion must come before the provenance is read.
    const auto* b = e.asBuiltin();
    ASSERT_NE(b, nullptr) << showExpr(e);
    EXPECT_TRUE(b->provenance.isEmpty());
  }
  // With arguments: an application of a bare builtin node.
  SE applied = mkBuiltin<SE>(accessAndBuiltin<Builtin>(), unit, {ex(var("x"))});
  ASSERT_TRUE(applied.asApp());
  EXPECT_TRUE(applied.asApp()->fun.asBuiltin()->provenance.isEmpty());
}

TEST(BuiltinPatterns, ScalarLiteralsAreConstantTensorsWithoutDimensions) {
  // The expected value is false itself: the matcher must return a result that holds false, which
  // differs from returning no result.
  EXPECT_EQ(matchIBoolLiteral(IBoolLiteral<SE>(false)), false);
  EXPECT_EQ(matchIRatLiteral(IRatLiteral<SE>(mpq_class(3, 4))), mpq_class(3, 4));
  // Built from a value, the same as the tensor literal of the empty-shape constant tensor.
  EXPECT_EQ(IBoolLiteral<SE>(true), IBoolTensorLiteral<SE>(s::ConstantTensor(s::TensorShape{}, true)));
  EXPECT_EQ(IRatLiteral<SE>(mpq_class(2)), IRatTensor<SE>(s::ConstantTensor<mpq_class>({}, mpq_class(2))));

  struct Case {
    std::string name;
    SE e;
  };
  // Each case holds the single value true and still is no scalar literal, because either its shape
  // is not empty or its elements are stored densely. The second case has the empty shape, so it
  // shows that the representation counts as well as the shape.
  const std::vector<Case> notScalars{
      {"constant of shape [1]", IBoolTensorLiteral<SE>(s::ConstantTensor(s::TensorShape{1}, true))},
      {"dense with one element", IBoolTensorLiteral<SE>(s::Tensor<bool>::denseUnchecked({}, {true}))},
      {"dense of shape [1]", IBoolTensorLiteral<SE>(s::fromVector<bool>({1}, {true}))},
  };
  for (const Case& c : notScalars) {
    EXPECT_FALSE(matchIBoolLiteral(c.e)) << c.name;
    EXPECT_TRUE(matchIBoolTensorLiteral(c.e)) << c.name;
  }
  EXPECT_FALSE(matchIRatLiteral(IRatTensor<SE>(s::ConstantTensor<mpq_class>({2}, mpq_class(1)))));
  EXPECT_FALSE(matchIRatLiteral(IRatTensor<SE>(s::Tensor<mpq_class>::denseUnchecked({}, {mpq_class(1)}))));
}

TEST(BuiltinPatterns, ListWalks) {
  SE a = var("A");
  Arg<SE> elemType = s::implicit1(a);
  SE x = var("x"), y = var("y"), v = var("v");
  SE list = ICons<SE>(elemType, x, ICons<SE>(elemType, y, INil<SE>(elemType)));

  // The walk gives one of two alternatives: index 0 holds the elements in list order, index 1
  // holds the expression at which the walk stopped because it was neither a cons nor a nil.
  auto elements = getDimsExprs(list);
  ASSERT_EQ(elements.index(), 0u);
  EXPECT_EQ(std::get<0>(elements), (std::vector<SE>{x, y}));

  // The tail is a variable, so the walk stops there. The result is only that tail; the element x
  // collected before it is not reported.
  auto stopped = getDimsExprs(ICons<SE>(elemType, x, v));
  ASSERT_EQ(stopped.index(), 1u);
  EXPECT_EQ(std::get<1>(stopped), v);

  // A nil with a second argument is no nil. No cons comes before it, so the expression returned as
  // the stopping point is the whole input.
  SE badNil = App(bi(s::BuiltinConstructor{s::Nil{}}), {elemType, ex(a)});
  auto badNilResult = getDimsExprs(badNil);
  ASSERT_EQ(badNilResult.index(), 1u);
  EXPECT_EQ(std::get<1>(badNilResult), badNil);

  // Natural literals only.
  SE dims = mkDims<SE>({2, 3});
  EXPECT_EQ(getDims(dims), (std::vector<std::int64_t>{2, 3}));
  // The first element is the literal 2 and the second is a variable. One element that is no
  // literal makes the whole result empty; the prefix [2] is not returned.
  SE mixed = ICons<SE>(elemType, INatLiteral<SE>(2), ICons<SE>(elemType, x, INil<SE>(elemType)));
  EXPECT_FALSE(getDims(mixed));
  EXPECT_FALSE(getDims(v));
  // An empty list gives a present but empty vector, which callers can tell apart from the missing
  // result for a value that is no list.
  EXPECT_EQ(getDims(INil<SE>(elemType)), std::vector<std::int64_t>{});
}

TEST(BuiltinPatterns, ListBuildersShareOneImplicitElementType) {
  SE empty = mkDims<SE>({});
  std::optional<Arg<SE>> nilType = matchINil(empty);
  ASSERT_TRUE(nilType);
  EXPECT_TRUE(matchINatType(nilType->expr));
  EXPECT_EQ(nilType->visibility, s::implicitArgVisibility);
  EXPECT_EQ(nilType->relevance, s::Relevant);
  EXPECT_TRUE(nilType->provenance.isEmpty());

  // This builds cons(T, a, cons(T, b, nil(T))). The checks below take it apart one cell at a time
  // and find the same element type in the first cell and in the nil.
  SE list = mkListExpr<SE>(var("T"), {var("a"), var("b")});
  std::optional<ConsView<SE>> first = matchICons(list);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->elemType.expr, var("T"));
  EXPECT_EQ(first->elemType.visibility, s::implicitArgVisibility);
  std::optional<ConsView<SE>> second = matchICons(first->tail);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->head, var("b"));
  EXPECT_EQ(matchINil(second->tail)->expr, var("T"));
  // Head and tail are explicit, relevant, without provenance.
  const auto& spine = *HasBuiltinConstructorTraits<SE>::view(list)->spine;
  // Position 0 of the spine is the implicit element type, position 1 the head and position 2 the
  // tail.
  EXPECT_EQ(spine[1].visibility, s::Explicit);
  EXPECT_EQ(spine[2].relevance, s::Relevant);
}

TEST(BuiltinPatterns, LongListsWalkWithoutRecursion) {
  // With one stack frame for each element, a list of 100000 cells could exhaust the stack, so both
  // building it and reading it back have to loop.
  std::vector<std::int64_t> many(100000, 1);
  SE dims = mkDims<SE>(many);
  std::optional<std::vector<std::int64_t>> back = getDims(dims);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), many.size());
}

TEST(BuiltinPatterns, ConsAndNilNeedTheirExactArity) {
  SE cons = bi(s::BuiltinConstructor{s::Cons{}});
  Arg<SE> t = s::implicit1(var("A"));
  // A cons takes the element type, the head and the tail. Two and four arguments are refused and
  // only three are accepted; a nil without its element type is refused in the same way.
  EXPECT_FALSE(accessCons<SE>().getExpr(App(cons, {t, ex(var("x"))})));
  EXPECT_FALSE(accessCons<SE>().getExpr(App(cons, {t, ex(var("x")), ex(var("xs")), ex(var("extra"))})));
  EXPECT_TRUE(accessCons<SE>().getExpr(App(cons, {t, ex(var("x")), ex(var("xs"))})));
  EXPECT_FALSE(accessNil<SE>().getExpr(bi(s::BuiltinConstructor{s::Nil{}})));
}

TEST(BuiltinPatterns, OperationsWithPayloadKeepIt) {
  Arg<SE> d = s::implicit1(var("d"));
  // The operator is passed next to the argument record and comes back as the first half of a pair.
  // The reduced and the pointwise comparison take the same arguments, so only the builtin tells
  // them apart.
  SE cmp = accessCompareRatTensorReduced<SE>().mkExpr({ComparisonOp::Lt, TensorOp2Args<SE>{d, var("x"), var("y")}});
  auto back = accessCompareRatTensorReduced<SE>().getExpr(cmp);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, ComparisonOp::Lt);
  EXPECT_EQ(back->second.tensorOp2Arg2, var("y"));
  // Not the pointwise comparison.
  EXPECT_FALSE(accessCompareRatTensorPointwise<SE>().getExpr(cmp));

  SE q = accessQuantifyRatTensor<SE>().mkExpr({Quantifier::Exists, d, var("body")});
  const auto& spine = *HasBuiltinConstructorTraits<SE>::view(q)->spine;
  // The spine holds just the implicit dimensions and the body. The quantifier is not an argument,
  // so it has to travel in the builtin itself.
  ASSERT_EQ(spine.size(), 2u);
  EXPECT_EQ(spine[0].visibility, d.visibility);
  EXPECT_EQ(spine[1].visibility, s::Explicit);
  auto view = accessQuantifyRatTensor<SE>().getExpr(q);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->quantifier, Quantifier::Exists);
  EXPECT_FALSE(accessQuantifyRatTensor<SE>().getExpr(App(q, {ex(var("extra"))})));
}

TEST(BuiltinPatterns, ValuesAreViewedThroughTheirBuiltinNodes) {
  Arg<SV> d = s::implicit1(SV::VBoundVar(Lv(0)));
  SV sum = accessAddRatTensor<SV>().mkExpr(TensorOp2Args<SV>{d, SV::VBoundVar(Lv(1)), SV::VBoundVar(Lv(2))});
  // The accessor used for expressions also works on values, where the builtin and its three
  // arguments sit together in one node.
  ASSERT_NE(sum.asVBuiltin(), nullptr);
  EXPECT_EQ(sum.asVBuiltin()->spine.size(), 3u);
  EXPECT_TRUE(accessAddRatTensor<SV>().getExpr(sum));
  // Addition of naturals and addition of rational tensors are told apart by their domain, so the
  // accessor of one must refuse a value built by the other.
  EXPECT_FALSE(accessAddNat<SV>().getExpr(sum));
  EXPECT_FALSE(accessAddRatTensor<SV>().getExpr(SV::VFreeVar(s::userIdentifier("f"))));
  EXPECT_EQ(matchINatLiteral(INatLiteral<SV>(9)), 9);
  EXPECT_FALSE(matchINatLiteral(SV::VBuiltin(Builtin{s::BuiltinConstructor{s::NatLiteral{9}}}, {d})));
}

TEST(BuiltinPatterns, RecordTraversalsRunInOrder) {
  std::vector<std::string> seen;
  // The function logs what it is given and returns a fixed replacement. The log therefore shows
  // which fields were visited and in what order, and the result shows which fields were replaced.
  auto record = [&seen](const SE& e) {
    seen.push_back(showExpr(e));
    return var("new");
  };
  IfArgs<SE> r{s::implicit1(var("t")), var("cond"), var("then"), var("else")};
  // Only the two branches are visited, then before else; the condition keeps its old value.
  IfArgs<SE> out = traverseIfArgBranches(record, r);
  EXPECT_EQ(seen, (std::vector<std::string>{showExpr(var("then")), showExpr(var("else"))}));
  EXPECT_EQ(out.ifCond, var("cond"));
  EXPECT_EQ(out.ifArg1, var("new"));

  seen.clear();
  TensorOp2Args<SE> t = traverseTensorOp2Args(record, TensorOp2Args<SE>{s::implicit1(var("d")), var("a"), var("b")});
  EXPECT_EQ(seen, (std::vector<std::string>{showExpr(var("a")), showExpr(var("b"))}));
  EXPECT_EQ(t.tensorOp2Dims.expr, var("d"));

  seen.clear();
  // The elements are visited from left to right. The first dimension is an ordinary field of the
  // record but no element, so it stays as it was.
  StackTensorArgs<SE> st = traverseStackTensorElements(
      record, StackTensorArgs<SE>{s::implicit1(var("t")), var("n"), s::implicit1(var("ds")), {var("p"), var("q")}});
  EXPECT_EQ(seen, (std::vector<std::string>{showExpr(var("p")), showExpr(var("q"))}));
  EXPECT_EQ(st.stackFirstDim, var("n"));
  EXPECT_EQ(st.stackElements, (std::vector<SE>{var("new"), var("new")}));

  ConstTensorArgs<SE> c = mapConstTensorValue([](const SE&) { return var("v"); },
                                              ConstTensorArgs<SE>{s::implicit1(var("t")), var("x"), var("ds")});
  EXPECT_EQ(c.constValue, var("v"));
  EXPECT_EQ(c.constDims, var("ds"));

  // A failing function stops the walk: the else branch is never visited.
  seen.clear();
  // The return type has to be written out: the body only throws, so it would otherwise be deduced
  // as void.
  auto failing = [&seen](const SE& e) -> SE {
    seen.push_back(showExpr(e));
    throw std::runtime_error("stop");
  };
  EXPECT_THROW(traverseIfArgBranches(failing, r), std::runtime_error);
  // The one entry is the then branch, logged just before the exception left the traversal.
  EXPECT_EQ(seen.size(), 1u);
}

TEST(BuiltinPatterns, GenericOverAnotherVocabulary) {
  M x = M::FreeVar(noProvenance, s::userIdentifier("x"));
  M dims = mkDims<M>({4, 5});
  EXPECT_EQ(getDims(dims), (std::vector<std::int64_t>{4, 5}));
  EXPECT_TRUE(matchINatType(matchINil(mkDims<M>({}))->expr));
  // The sum is built and read back through the same accessor, while the accessor for products
  // refuses it although both operations take two naturals.
  M sum = accessAddNat<M>().mkExpr(Op2Args<M>{INatLiteral<M>(1), x});
  auto back = accessAddNat<M>().getExpr(sum);
  ASSERT_TRUE(back);
  EXPECT_EQ(matchINatLiteral(back->op2Arg1), 1);
  EXPECT_FALSE(accessMulNat<M>().getExpr(sum));
  MV value = INatLiteral<MV>(6);
  EXPECT_EQ(matchINatLiteral(value), 6);
}

}  // namespace
}  // namespace quorlan::test
