// The polarity typing table, the conversion of prepared standard expressions and the declaration
// restrictions.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Type/Polarity/Instances.hpp"
#include "Syntax/BuiltinSamples.hpp"
#include "TypeCheck/PrintType.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using namespace quorlan::typecheck;
using B = PolarityBuiltin;
using E = Expr<B>;

// Checks which types the polarity builtins get, how standard expressions become polarities, and
// which declaration types are accepted. The table tests wrap standard builtins, ask
// typePolarityBuiltin for their types, and compare either the printed text or the type tree. The
// later tests drive the static functions of TypeSystem<B> through a CheckerRun, which holds the
// metas, so each separate scenario makes its own run. Positions built by `at` differ only in their
// line, which lets a test tell whose position ended up in a result.
Provenance at(std::int32_t line) { return s::mkProvenance({line, 1}, {line, 2}, s::mkOrigin({}, "spec.qlx")); }

// The printed type on one line.
std::string typeText(const B& b) {
  std::string text = externalTypeText(typePolarityBuiltin(at(1), b));
  // A line break followed by two spaces shrinks to one space, and the search starts again from the
  // front until none is left. "a\n  b" becomes "a b"; any indentation beyond the two spaces would
  // stay in the text.
  for (std::size_t i; (i = text.find("\n  ")) != std::string::npos;) text.replace(i, 3, " ");
  return text;
}

// Wraps the standard function unchanged; con does the same for constructors. The rules are thus
// looked up by the standard builtin itself.
B fun(s::BuiltinFunction f) { return B{PolarityFunction{std::move(f)}}; }
B con(s::BuiltinConstructor c) { return B{PolarityConstructor{std::move(c)}}; }

// Because printed text is compared, one row covers binder names, visibility brackets and argument
// order together. A change in the type printer can fail a row as well as a change in the rule.
TEST(PolarityTypingTable, Rows) {
  using enum s::ComparisonOp;
  struct Case {
    B builtin;
    std::string type;
  };
  // The result p3 is a variable of its own, tied to the two inputs only through the instance
  // argument.
  const std::string maxTriple = "forallT {p1} {p2} {p3} . {{MaxPolarity p1 p2 p3}} -> p1 -> p2 -> p3";
  // Unlike maxTriple this has no type variables and no instance argument: operands and result are
  // all fixed to Unquantified.
  const std::string arithmetic = "Unquantified -> Unquantified -> Unquantified";
  // The last four rows are the polarity vocabulary's own builtins. A concrete polarity has type
  // Type, and a relation takes its arguments and ends in Type: IfPolarity relates p1, p2, p3 and
  // p, so five Types are printed. The first argument of QuantifierPolarity is Type -> Type because
  // f is a function on polarities.
  const std::vector<Case> cases = {
      {con(s::Nil{}), "Unquantified"},
      {con(s::UnitLiteral{}), "Unquantified"},
      {con(s::NatLiteral{3}), "Unquantified"},
      {con(s::Cons{}), maxTriple},
      {fun(s::Not{}), "forallT {p1} {p2} . {{NegPolarity p1 p2}} -> p1 -> p2"},
      {fun(s::And{}), maxTriple},
      {fun(s::CompareNat{Le}), maxTriple},
      {fun(s::CompareNat{Ne}), maxTriple},
      {fun(s::AtVector{}), maxTriple},
      {fun(s::Implies{}), "forallT {p1} {p2} {p3} . {{ImpliesPolarity p1 p2 p3}} -> p1 -> p2 -> p3"},
      {fun(s::QuantifyRatTensor{Quantifier::Exists}),
       "forallT {f} {A} . {{QuantifierPolarity exists f A}} -> f -> A"},
      {fun(s::If{}), "forallT {p1} {p2} {p3} {p} . {{IfPolarity p1 p2 p3 p}} -> p1 -> p2 -> p3 -> p"},
      {fun(s::Add{s::AddDomain::AddNat}), arithmetic},
      {fun(s::Add{s::AddDomain::AddRatTensor}), arithmetic},
      {fun(s::Mul{s::MulDomain::MulRatTensor}), arithmetic},
      {fun(s::PowRat{}), arithmetic},
      {fun(s::ReduceMulRatTensor{}), arithmetic},
      {fun(s::Neg{}), "Unquantified -> Unquantified"},
      {fun(s::ConstTensor{}), "forallT {p} . p -> Unquantified -> p"},
      {fun(s::Iterate{}), "((Type -> Type) -> Type -> Type) -> Unquantified -> Type"},
      {fun(s::ForeachVector{}), "forallT {p} . (Unquantified -> p) -> p"},
      {fun(s::FoldList{}), "forallT {p1} {p2} {p3} . {{MaxPolarity p1 p2 p3}} -> (p1 -> p2 -> p3) -> p2 -> p1 -> p3"},
      {fun(s::MapList{}), "forallT {p} {p} . (p -> p) -> p -> p"},  // both binders display as "p"
      {B{Polarity{MixedParallel{quantifierProvenance(at(1)), quantifierProvenance(at(1))}}}, "Type"},
      {B{PolarityRelation{IfPolarity{}}}, "Type -> Type -> Type -> Type -> Type"},
      {B{PolarityRelation{QuantifierPolarity{at(2), Quantifier::Forall}}}, "(Type -> Type) -> Type -> Type"},
      {B{PolarityRelation{FunctionPolarity{s::FunctionOutput{"f"}}}}, "Type -> Type -> Type"},
  };
  // All rows share this source line, so the message has to name the builtin that failed.
  for (const Case& c : cases) EXPECT_EQ(typeText(c.builtin), c.type) << showPolarityBuiltin(c.builtin);
  // The vector literal and the stacking iterate the maximum over their elements.
  EXPECT_EQ(typeText(con(s::VectorLiteral{})), typeText(fun(s::StackTensor{})));
}

// Every standard constructor and function has a rule; the rule of a quantifier carries the position
// it is typed at, and every node carries it.
TEST(PolarityTypingTable, CompleteAndAtTheOccurrence) {
  for (const Builtin& b : s::testing::allBuiltinSamples()) {
    // Stays empty for a sample that is neither a constructor nor a function, and such a sample is
    // skipped.
    std::optional<B> polarity;
    if (const auto* c = std::get_if<s::BuiltinConstructor>(&b)) polarity = con(*c);
    if (const auto* f = std::get_if<s::BuiltinFunction>(&b)) polarity = fun(*f);
    if (!polarity) continue;
    E type = typePolarityBuiltin(at(4), *polarity);
    EXPECT_EQ(provenanceOf(type), at(4)) << showPolarityBuiltin(*polarity);
  }
  // Steps along the Pi binders to the first instance binder and reads the relation at the head of
  // its type. For a quantifier it passes f and A and stops at the third binder. It fits only types
  // whose instance argument is an applied QuantifierPolarity, since the casts on the way are not
  // tested.
  auto relationOf = [](const E& type) {
    const E* t = &type;
    while (const auto* pi = t->asPi()) {
      if (s::isInstance(pi->binder.visibility)) {
        EXPECT_EQ(pi->binder.relevance, s::Irrelevant);
        return std::get<QuantifierPolarity>(std::get<PolarityRelation>(pi->binder.type.asApp()->fun.asBuiltin()->builtin));
      }
      t = &pi->result;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned.
    ADD_FAILURE() << "no relation argument";
    return QuantifierPolarity{};
  };
  // The two calls differ in both position and quantifier, so a rule that returned a fixed relation
  // could not pass both.
  QuantifierPolarity first = relationOf(typePolarityBuiltin(at(5), fun(s::QuantifyRatTensor{Quantifier::Forall})));
  QuantifierPolarity second = relationOf(typePolarityBuiltin(at(6), fun(s::QuantifyRatTensor{Quantifier::Exists})));
  EXPECT_EQ(first.provenance, at(5));
  EXPECT_EQ(first.quantifier, Quantifier::Forall);
  EXPECT_EQ(second.provenance, at(6));
  EXPECT_EQ(second.quantifier, Quantifier::Exists);
  EXPECT_FALSE(isPolarityBuiltinConstructor(fun(s::Not{})));
  EXPECT_TRUE(isPolarityBuiltinConstructor(B{Polarity{Unquantified{}}}));
}

// ---- Conversion and restriction --------------------------------------------------------------------

using SE = Expr<Builtin>;

// Every standard node sits at at(3), the position that the conversion test also gives its expected
// Unquantified.
SE standard(const Builtin& b) { return SE::Builtin(at(3), b); }
// The arguments are taken by value and moved out one by one. All are marked explicit, so an
// implicit argument seen after conversion was added by the conversion.
SE standardApp(const Builtin& b, std::vector<SE> args) {
  std::vector<ExprArg<Builtin>> as;
  for (auto& a : args) as.push_back(ExprArg<Builtin>{noProvenance, s::Explicit, s::Relevant, std::move(a)});
  return SE::UnsafeApp(standard(b), std::move(as));
}

E unquantifiedAt(const Provenance& p) { return E::Builtin(p, B{Polarity{Unquantified{}}}); }

// Member order matters: tc is constructed from logger and db, and members are initialised in
// declaration order, so both must stand before it.
struct CheckerRun {
  testing_support::RecordingLogger logger{LoggingLevel::NoDetail};
  InstanceDatabase<B> db = emptyInstanceDatabase<B>();
  TypeChecker<B> tc{logger, FreeCtx<B>(), db, emptyTypeCheckerState<B>()};
  // The meta has type Type 0 and an empty bound context, so its solution cannot depend on local
  // variables.
  E meta() { return freshMetaExpr<B>(tc, noProvenance, E::Universe(noProvenance, UniverseLevel(0)), BoundCtx<E>()); }
};

TEST(PolarityTypeSystem, ConvertsPreparedStandardExpressions) {
  CheckerRun run;
  auto convert = [&](const SE& e) { return TypeSystem<B>::convertFromStandardBuiltins(run.tc, e); };
  for (const s::BuiltinType& t : {s::BuiltinType{s::UnitType{}}, s::BuiltinType{s::NatType{}}})
    EXPECT_EQ(convert(standard(t)), unquantifiedAt(at(3)));
  // The size argument disappears: the whole application converts to a bare Unquantified.
  EXPECT_EQ(convert(standardApp(s::BuiltinType{s::IndexType{}}, {standard(s::BuiltinConstructor{s::NatLiteral{4}})})),
            unquantifiedAt(at(3)));
  // Bool and Rat have no polarity that is known in advance, so each occurrence gets a fresh meta.
  // If rat1 and rat2 shared one, solving the polarity of one occurrence would also fix the other.
  E bool1 = convert(standard(s::BuiltinType{s::BoolType{}}));
  E rat1 = convert(standard(s::BuiltinType{s::RatType{}}));
  E rat2 = convert(standard(s::BuiltinType{s::RatType{}}));
  ASSERT_TRUE(bool1.asMeta() && rat1.asMeta() && rat2.asMeta());
  EXPECT_NE(rat1.asMeta()->meta, rat2.asMeta()->meta);
  // The tensor application also collapses to a single polarity, here the same Unquantified that
  // its Nat element converts to.
  EXPECT_EQ(convert(standardApp(s::BuiltinType{s::TensorType{}}, {standard(s::BuiltinType{s::NatType{}})})),
            unquantifiedAt(at(3)));
  SE lit = standard(s::BuiltinConstructor{s::NatLiteral{1}});
  // The conversion puts the number of elements in front as an implicit literal: three literals
  // give four arguments, and args[0] is 3.
  E stacked = convert(standardApp(s::BuiltinFunction{s::StackTensor{}}, {lit, lit, lit}));
  ASSERT_NE(stacked.asApp(), nullptr);
  ASSERT_EQ(stacked.asApp()->args.size(), 4u);
  EXPECT_TRUE(s::isImplicit(stacked.asApp()->args[0].visibility));
  EXPECT_EQ(stacked.asApp()->args[0].expr.asBuiltin()->builtin, con(s::NatLiteral{3}));
  EXPECT_THROW(convert(standardApp(s::BuiltinType{s::VectorType{}}, {lit, lit})), platform::DeveloperError);
}

TEST(PolarityTypeSystem, RestrictsDeclarations) {
  const std::pair<Identifier, Provenance> decl{s::userIdentifier("f"), at(8)};
  // `to` is placed under the new binder without shifting, so it must not contain bound variables.
  // The metas and constants used here have none.
  auto function = [](const E& from, const E& to) {
    return E::Pi(at(8), ExprBinder<B>{at(8), s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant, from},
                 to);
  };
  for (const RestrictedDecl& sort : {RestrictedDecl{RestrictedParameter{s::ParameterSort::NonInferable}},
                                     RestrictedDecl{RestrictedDataset{}}}) {
    CheckerRun run;  // an unknown polarity becomes Unquantified; a natural already is
    E m = run.meta();
    // The meta itself is returned, not its solution. That it was solved shows only in its absence
    // from the unsolved set.
    EXPECT_EQ(TypeSystem<B>::restrictDeclType(run.tc, sort, decl, m), m);
    EXPECT_FALSE(getUnsolvedMetas(run.tc).member(m.asMeta()->meta));
    EXPECT_EQ(TypeSystem<B>::restrictDeclType(run.tc, sort, decl, unquantifiedAt(at(8))), unquantifiedAt(at(8)));
    EXPECT_THROW(TypeSystem<B>::restrictDeclType(run.tc, sort, decl, function(m, m)), CompileError);
  }
  {
    CheckerRun run;  // a property adds nothing
    E m = run.meta();
    EXPECT_EQ(TypeSystem<B>::restrictDeclType(run.tc, RestrictedProperty{}, decl, m), m);
    // The opposite of the parameter and dataset case: the meta must stay open, so that later
    // constraints can still decide it.
    EXPECT_TRUE(getUnsolvedMetas(run.tc).member(m.asMeta()->meta));
  }
  {
    CheckerRun run;  // a network goes from Unquantified to Unquantified and is returned unchanged
    E input = run.meta();
    E output = run.meta();
    E type = function(input, output);
    EXPECT_EQ(TypeSystem<B>::restrictDeclType(run.tc, RestrictedNetwork{}, decl, type), type);
    EXPECT_FALSE(getUnsolvedMetas(run.tc).member(input.asMeta()->meta));
    EXPECT_FALSE(getUnsolvedMetas(run.tc).member(output.asMeta()->meta));
    // A bare Unquantified, accepted above for a parameter, is refused here because a network needs
    // a function type.
    EXPECT_THROW(TypeSystem<B>::restrictDeclType(run.tc, RestrictedNetwork{}, decl, unquantifiedAt(at(8))),
                 CompileError);
  }
}

TEST(PolarityTypeSystem, PolarityExprBuildsAndMatchesBarePolarities) {
  using polarity::matchPolarityExpr;
  using polarity::PolarityExpr;
  // The quantifier's own position, at(2), differs from the expression's, at(9), so mixing up the
  // two would show.
  Polarity q = Quantified{Quantifier::Exists, quantifierProvenance(at(2))};
  auto matched = matchPolarityExpr(PolarityExpr(at(9), q));
  ASSERT_TRUE(matched.has_value());
  EXPECT_EQ(matched->first, at(9));
  EXPECT_EQ(matched->second, q);
  // Neither another builtin nor a non-builtin expression matches, and both give an empty optional
  // instead of throwing.
  EXPECT_FALSE(matchPolarityExpr(E::Builtin(at(9), fun(s::Not{}))).has_value());
  EXPECT_FALSE(matchPolarityExpr(E::Universe(at(9), UniverseLevel(0))).has_value());
}

}  // namespace
}  // namespace quorlan::test
