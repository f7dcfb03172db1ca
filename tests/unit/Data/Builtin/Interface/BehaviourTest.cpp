// The behaviour interfaces a vocabulary plugs in: evaluation schemes built from a record kind and a
// rule, tensor literal kinds, and the interfaces' concepts over a vocabulary other than the standard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Builtin/Interface/MiniVocabulary.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Interface/Primitives.hpp"
#include "Data/Builtin/Interface/Typable.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Builtin/Standard/Blocking.hpp"
#include "Prelude/Logging/Instance.hpp"

namespace quorlan {

// The mini vocabulary evaluates natural addition and lists; it types every builtin as Type 0.
template <>
struct BuiltinBlockingTraits<test::Mini> {
  // Addition waits for the operands at positions 0 and 1, so a spine of one argument is reported
  // as insufficient. Every other builtin of this vocabulary is reported as not reducing, whatever
  // its spine.
  static builtin::BlockingStatus blockingStatus(const test::Mini& b, const Spine<test::Mini>& spine) {
    if (accessAddNatBuiltin<test::Mini>().getExpr(b)) return fixedStatus(std::vector<std::size_t>{0, 1}, spine);
    return builtin::DoesNotReduce{};
  }
};

template <>
struct NormalisableBuiltinTraits<test::Mini> {
  // Picks one of three schemes: a rule that needs only its record, a rule that also needs the
  // application function, or none at all.
  static builtin::EvalScheme<test::Mini> evalScheme(const test::Mini& b) {
    using MV = Value<test::Mini>;
    if (accessAddNatBuiltin<test::Mini>().getExpr(b))
      return simpleScheme<Op2Args<MV>>([](Logger&, const Op2Args<MV>& r) -> MV {
        auto a = matchINatLiteral(r.op2Arg1);
        auto c = matchINatLiteral(r.op2Arg2);
        // Two literals are folded, so 2 and 3 give 5. If either operand is not a literal, the same
        // record is written back as an addition, so the application is kept and not lost.
        if (a && c) return INatLiteral<MV>(*a + *c);
        return accessAddNat<MV>().mkExpr(r);
      });
    if (accessMapListBuiltin<test::Mini>().getExpr(b))
      return nonSimpleScheme<MapListArgs<MV>>(
          [](Logger& logger, const EvalApp<test::Mini>& evalApp, const MapListArgs<MV>& r) -> MV {
            // The function is applied once, to the whole list as a single explicit argument, and
            // not element by element. That is enough for a test to observe that the rule reaches
            // the evaluator through the callback it is handed.
            return evalApp(logger, r.mapListFun, {syntax::explicitArg(r.mapListList)});
          });
    return builtin::None{};
  }
  static bool isTypeClassOp(const test::Mini&) { return false; }
  static std::optional<CastFn<test::Mini>> isCast(const Provenance&, const test::Mini&) { return std::nullopt; }

};

template <>
struct TypableBuiltinTraits<test::Mini> {
  // The answer depends on the provenance alone; neither the declaration lookup nor the builtin is
  // consulted.
  static Expr<test::Mini> typeBuiltin(const DeclTypeLookup<test::Mini>&, const Provenance& p, const test::Mini&) {
    return Expr<test::Mini>::Universe(p, UniverseLevel(0));
  }
  // It has to be a constant expression, because a static assertion below reads the setting at
  // compile time.
  static constexpr bool useDependentMetas = false;
  // Only the natural literals count as constructors; each operation answers false.
  static bool isConstructor(const test::Mini& b) { return std::holds_alternative<test::MiniNat>(b); }
  static bool isCastConstraint(const test::Mini&) { return false; }
};

template <>
struct HasPrimitivesTraits<test::Mini> {
  // The single kind pairs an element equality with the accessor for natural tensor literals. The
  // vector is a function-local static because callers receive a reference, which must outlive the
  // call.
  static const std::vector<TensorLiteralAccessor<test::Mini>>& tensorLiterals() {
    static const std::vector<TensorLiteralAccessor<test::Mini>> kinds{TensorLiteralAccessor<test::Mini>::Wrapper<std::int64_t>(
        [](const std::int64_t& a, const std::int64_t& b) { return a == b; }, accessNatTensorLiteral<Value<test::Mini>>())};
    return kinds;
  }
  // An empty table is still needed to satisfy the interface, and it is static for the same
  // lifetime reason.
  static const std::vector<TensorOp1Entry<test::Mini>>& tensorOp1s() {
    static const std::vector<TensorOp1Entry<test::Mini>> none;
    return none;
  }
  static const std::vector<TensorOp2Entry<test::Mini>>& tensorOp2s() {
    static const std::vector<TensorOp2Entry<test::Mini>> none;
    return none;
  }
};

// These checks must follow the specialisations above, since a specialisation has to be declared
// before a use that would instantiate the primary template.
static_assert(NormalisableBuiltin<test::Mini>);
static_assert(TypableBuiltin<test::Mini>);
static_assert(HasPrimitives<test::Mini>);
static_assert(!useDependentMetas<test::Mini>());
// The standard vocabulary's blocking status is available before the rest of its evaluation interface.
static_assert(HasBlockingStatus<Builtin>);

}  // namespace quorlan

namespace quorlan::test {
namespace {

namespace s = syntax;
using SV = Value<Builtin>;

struct Quiet {
  SilentLoggerT logger;
};

TEST(EvalScheme, ASimpleSchemeReadsItsRecordOrLeavesTheApplication) {
  Quiet q;
  builtin::EvalScheme<Mini> scheme = evalScheme(Mini{MiniOp::Add});
  ASSERT_TRUE(std::holds_alternative<builtin::Simple<Mini>>(scheme));
  // The reference points into the scheme variable, so that variable must stay alive for as long as
  // the rule is run.
  const auto& run = std::get<builtin::Simple<Mini>>(scheme).run;

  std::optional<MV> five = run(q.logger, {s::explicitArg(INatLiteral<MV>(2)), s::explicitArg(INatLiteral<MV>(3))});
  ASSERT_TRUE(five);
  EXPECT_EQ(matchINatLiteral(*five), 5);
  // The spine does not fit the record: the runner keeps the neutral application.
  EXPECT_FALSE(run(q.logger, {s::explicitArg(INatLiteral<MV>(2))}));
  // A builtin without a rule gets the empty scheme, so there is nothing to run.
  EXPECT_TRUE(std::holds_alternative<builtin::None>(evalScheme(Mini{MiniOp::Cons})));
}

TEST(EvalScheme, ANonSimpleSchemeReceivesTheApplicationFunction) {
  Quiet q;
  builtin::EvalScheme<Mini> scheme = evalScheme(Mini{MiniOp::MapList});
  ASSERT_TRUE(std::holds_alternative<builtin::NonSimple<Mini>>(scheme));
  int calls = 0;
  // Counts its calls and rebuilds the application as a neutral value instead of evaluating it. The
  // function is dereferenced unchecked, so it has to be a free variable.
  EvalApp<Mini> evalApp = [&calls](Logger&, const MV& f, const Spine<Mini>& args) {
    ++calls;
    return MV::VFreeVar(f.asVFreeVar()->identifier, args);
  };
  Arg<MV> t = s::implicit1(INatType<MV>());
  MV f = MV::VFreeVar(s::userIdentifier("f"));
  // The spine is two implicit types, the function and the list. The last argument is a plain
  // number: the rule forwards it without looking inside.
  std::optional<MV> out = std::get<builtin::NonSimple<Mini>>(scheme).run(
      q.logger, evalApp, {t, t, s::explicitArg(f), s::explicitArg(INatLiteral<MV>(1))});
  ASSERT_TRUE(out);
  EXPECT_EQ(calls, 1);
  // Only the list reaches the function; the two types and the function itself are not passed on.
  EXPECT_EQ(out->asVFreeVar()->spine.size(), 1u);
}

TEST(TensorLiteralKinds, OperationsOnLiteralsOfOneKind) {
  // A kind is an element equality plus an accessor between values and tensors. The three values
  // below cover a literal of this kind, a non-literal, and a literal of another kind.
  auto rational = TensorLiteralAccessor<Builtin>::Wrapper<mpq_class>(
      [](const mpq_class& a, const mpq_class& b) { return a == b; }, accessRatTensorLiteral<SV>());
  SV matrix = IRatTensor<SV>(s::fromVector<mpq_class>({2, 2}, {1, 2, 3, 4}));
  SV notLiteral = SV::VBoundVar(Lv(0));
  SV boolean = IBoolLiteral<SV>(true);

  EXPECT_TRUE(rational.isLiteral(matrix));
  EXPECT_FALSE(rational.isLiteral(boolean));
  EXPECT_FALSE(rational.isLiteral(notLiteral));

  // Indexing selects along the first dimension: index 1 of the rows 1 2 and 3 4 gives the vector 3
  // 4.
  std::optional<SV> row = rational.at(matrix, 1);
  ASSERT_TRUE(row);
  EXPECT_EQ(matchIRatTensor(*row), s::fromVector<mpq_class>({2}, {3, 4}));
  EXPECT_FALSE(rational.at(notLiteral, 0));

  // The empty shape belongs to the elements, which are scalars, so two of them stack to a vector
  // of length 2.
  std::optional<SV> stacked = rational.stack({}, {IRatLiteral<SV>(1), IRatLiteral<SV>(2)});
  ASSERT_TRUE(stacked);
  EXPECT_EQ(s::toVector(*matchIRatTensor(*stacked)), (std::vector<mpq_class>{1, 2}));
  // One element that is not a literal makes the whole stack fail; no partial result is given.
  EXPECT_FALSE(rational.stack({}, {IRatLiteral<SV>(1), notLiteral}));

  // Filling takes a scalar constant to a constant tensor of the given shape, and nothing else.
  std::optional<SV> filled = rational.fill(IRatLiteral<SV>(mpq_class(1, 3)), {2, 3});
  ASSERT_TRUE(filled);
  EXPECT_EQ(matchIRatTensor(*filled), s::ConstantTensor<mpq_class>({2, 3}, mpq_class(1, 3)));
  // The matrix is a literal of the right kind but not a scalar, the variable is no literal, and
  // the boolean is of another kind.
  EXPECT_FALSE(rational.fill(matrix, {2}));
  EXPECT_FALSE(rational.fill(notLiteral, {2}));
  EXPECT_FALSE(rational.fill(boolean, {2}));

  // Kinds of another vocabulary work alike.
  const auto& kinds = tensorLiterals<Mini>();
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_TRUE(kinds[0].isLiteral(INatTensor<MV>(s::fromVector<std::int64_t>({1}, {4}))));
}

// The mini vocabulary defines nothing in a library, so its typing never asks for a declaration.
struct NoDeclarations final : DeclTypeLookup<Mini> {
  // ADD_FAILURE records the failure but does not leave the function, so a well-formed type must
  // still be returned.
  M declType(const Identifier&) const override {
    ADD_FAILURE() << "the mini vocabulary looked up a declaration";
    return M::Universe(noProvenance, UniverseLevel(0));
  }
};

TEST(TypableBuiltin, AnswersThroughTheVocabulary) {
  // The lookup fails the test if it is used, so this also checks that typing needs no
  // declarations.
  EXPECT_EQ(typeBuiltin(NoDeclarations(), noProvenance, Mini{MiniOp::Add}), M::Universe(noProvenance, UniverseLevel(0)));
  EXPECT_TRUE(isConstructor(Mini{MiniNat{1}}));
  EXPECT_FALSE(isCastConstraint(Mini{MiniOp::Add}));
  EXPECT_FALSE(isTypeClassOp(Mini{MiniOp::Add}));
  // Even the coercion operation is not a cast, since the traits answer so for every builtin.
  EXPECT_FALSE(isCast(noProvenance, Mini{MiniOp::Coerce}));
}

}  // namespace
}  // namespace quorlan::test
