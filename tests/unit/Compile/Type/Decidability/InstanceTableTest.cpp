// The decidability instance table: its size, defaults and order, both solutions of every field,
// the two identity solutions, and that it is built once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Type/Decidability/InstanceTable.hpp"
#include "Data/Builtin/Decidability/DecidabilityFixture.hpp"
#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Data/DSL.hpp"

namespace quorlan::test::dec {
namespace {

using Candidate = typecheck::InstanceCandidate<D>;

// The class at the head of a candidate (under the binders of its head) and its one argument.
struct Head {
  D cls;
  // Empty when the class stands without an application; an empty value compares unequal to
  // whatever representation solutionAt is given, so such a row is never picked there.
  std::optional<DE> arg;
};
// Steps through the result of each Pi until something else is reached, then reads the builtin
// found there. The head has to be a builtin, bare or applied to at least one argument, because
// asBuiltin() and front() are used without a check. The argument is returned as it stands under
// the binders, with no index shifted, so it can be matched against a closed expression only if it
// mentions none of them.
Head headOf(const Candidate& c) {
  const DE* e = &c.candidateExpr;
  while (const auto* pi = e->asPi()) e = &pi->result;
  if (const auto* app = e->asApp()) return {app->fun.asBuiltin()->builtin, app->args.front().expr};
  return {e->asBuiltin()->builtin, std::nullopt};
}

// The order counts: expectedClassOrder walks this list in its outer comparison loop, so swapping
// two operators here would change the expected sequence.
const std::vector<ComparisonOp> ops = {ComparisonOp::Le, ComparisonOp::Lt, ComparisonOp::Ge,
                                       ComparisonOp::Gt, ComparisonOp::Eq, ComparisonOp::Ne};

// The classes of the candidate list in the order it is written: each class once per candidate.
std::vector<D> expectedClassOrder() {
  std::vector<D> out;
  // Both candidates of a class sit next to each other in the table. Since the order check compares
  // classes alone, it does not tell which representation of the pair comes first.
  auto twice = [&out](const D& c) { out.insert(out.end(), {c, c}); };
  out.push_back(cls(ValidPropertyType{}));
  out.push_back(cls(ValidNetworkType{}));
  twice(cls(IsTensorType{}));
  for (const TensorTypeClassField& f :
       std::vector<TensorTypeClassField>{FieldNot{}, FieldAnd{}, FieldOr{}, FieldImplies{}, FieldReduceAnd{}, FieldReduceOr{},
                                         FieldFromBoolTensorLiteral{}, FieldAtTensor{}, FieldForeachTensor{}})
    twice(tensorClass(f));
  // The operator is the outer loop, so the four comparison classes of Le fill eight entries before
  // Lt starts. Looping over the fields outside would give the same classes in another order and
  // fail the comparison.
  for (ComparisonOp o : ops)
    for (const TensorTypeClassField& f : std::vector<TensorTypeClassField>{
             FieldCompareIndex{o}, FieldCompareNat{o}, FieldCompareRatTensorPointwise{o}, FieldCompareRatTensorReduced{o}})
      twice(tensorClass(f));
  // Forall is finished, index before list, before Exists begins.
  for (Quantifier q : {Quantifier::Forall, Quantifier::Exists}) {
    twice(tensorClass(FieldQuantifyIndex{q}));
    twice(tensorClass(FieldQuantifyInList{q}));
  }
  twice(cls(IsVectorType{}));
  for (VectorTypeClassField f : {VectorTypeClassField::FieldFromVectorLiteral, VectorTypeClassField::FieldAtVector,
                                 VectorTypeClassField::FieldForeachVector})
    twice(vectorClass(f));
  return out;
}

TEST(DecidabilityInstanceTableTest, SizeDefaultsAndOrder) {
  const auto& rows = decidabilityInstanceCandidates();
  // The total follows from expectedClassOrder: 2 validity classes, 2 for IsTensorType, 18 for the
  // nine plain tensor fields, 48 for six operators times four fields times two, 8 for the
  // quantifiers, 2 for IsVectorType and 6 for the vector fields, which makes 86.
  ASSERT_EQ(rows.size(), 86u);
  std::vector<D> classes;
  for (const Candidate& c : rows) classes.push_back(headOf(c).cls);
  EXPECT_EQ(classes, expectedClassOrder());

  const auto& db = decidabilityBuiltinInstances();
  // Equal addresses show that both calls return the same object and not two equal tables.
  EXPECT_EQ(&db, &decidabilityBuiltinInstances());
  EXPECT_TRUE(db.instanceSearchDepth.empty());
  // Just the two type classes have a default, and it is the standard type, so a representation
  // left open falls back to the decidable one and not to the proposition.
  ASSERT_EQ(db.defaultInstances.size(), 2u);
  EXPECT_EQ(db.defaultInstances.at(cls(IsTensorType{})).candidateSolution, node(standardType(s::TensorType{})));
  EXPECT_EQ(db.defaultInstances.at(cls(IsVectorType{})).candidateSolution, node(standardType(s::VectorType{})));
  for (const auto& [c, candidates] : db.instances) {
    // The validity classes check a type and offer no choice of representation, hence one candidate
    // where the others have two.
    bool validity = c == cls(ValidPropertyType{}) || c == cls(ValidNetworkType{});
    EXPECT_EQ(candidates.size(), validity ? 1u : 2u) << showBuiltin(c);
  }
  EXPECT_EQ(headOf(db.instances.at(cls(ValidPropertyType{})).front()).arg, node(fn(PropType{})));
}

// The solution of the candidate of class c whose head argument is `representation`.
std::optional<DE> solutionAt(const D& c, const DE& representation) {
  for (const Candidate& row : decidabilityInstanceCandidates())
    if (Head h = headOf(row); h.cls == c && h.arg == representation) return row.candidateSolution;
  return std::nullopt;
}

TEST(DecidabilityInstanceTableTest, BothSolutionsOfEveryField) {
  const DE standardTensor = node(standardType(s::TensorType{}));
  const DE standardVector = node(standardType(s::VectorType{}));
  // The proposition side is compared after run, so the head argument in the table must equal the
  // result of running propTensor() or propVector(), not the unevaluated helper.
  const DE tensorProp = run(propTensor());
  const DE vectorProp = run(propVector());
  struct Row {
    TensorTypeClassField field;
    D decidable;
    D proposition;
  };
  // FieldFromBoolTensorLiteral is left out because its standard solution is a lambda and not a
  // single builtin; IdentitySolutionsOfTheLiteralFields covers that half. The reductions share
  // PropAnd and PropOr with the binary connectives.
  std::vector<Row> rows = {
      {FieldNot{}, standardFunction(s::Not{}), fn(PropNot{})},
      {FieldAnd{}, standardFunction(s::And{}), fn(PropAnd{})},
      {FieldOr{}, standardFunction(s::Or{}), fn(PropOr{})},
      {FieldImplies{}, standardFunction(s::Implies{}), fn(PropImplies{})},
      {FieldReduceAnd{}, standardFunction(s::ReduceAndTensor{}), fn(PropAnd{})},
      {FieldReduceOr{}, standardFunction(s::ReduceOrTensor{}), fn(PropOr{})},
      {FieldAtTensor{}, standardFunction(s::AtTensor{}), fn(PropNaryProductAt{})},
      {FieldForeachTensor{}, standardFunction(s::ForeachTensor{}), fn(PropNaryProductForeach{})},
  };
  for (ComparisonOp o : ops) {
    rows.push_back({FieldCompareIndex{o}, standardFunction(s::CompareIndex{o}), fn(PropCompareIndex{o})});
    rows.push_back({FieldCompareNat{o}, standardFunction(s::CompareNat{o}), fn(PropCompareNat{o})});
    rows.push_back({FieldCompareRatTensorPointwise{o}, standardFunction(s::CompareRatTensorPointwise{o}),
                    fn(PropCompareRatTensorPointwise{o})});
    // The reduced comparison is a derived function on the standard side, yet its proposition is
    // the same builtin as for the pointwise one, so these two fields differ in the decidable
    // column alone.
    rows.push_back({FieldCompareRatTensorReduced{o}, standardDerivedFunction(s::CompareRatTensorReduced{o}),
                    fn(PropCompareRatTensorPointwise{o})});
  }
  for (Quantifier q : {Quantifier::Forall, Quantifier::Exists}) {
    rows.push_back({FieldQuantifyIndex{q}, standardDerivedFunction(s::QuantifyIndex{q}), fn(PropQuantifyIndex{q})});
    rows.push_back({FieldQuantifyInList{q}, standardDerivedFunction(s::QuantifyInList{q}), fn(PropQuantifyInList{q})});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(showTensorTypeClassField(row.field));
    // The class is the same in both lookups; the head argument alone decides which of the two
    // solutions comes back.
    EXPECT_EQ(solutionAt(tensorClass(row.field), standardTensor), node(row.decidable));
    EXPECT_EQ(solutionAt(tensorClass(row.field), tensorProp), node(row.proposition));
  }
  EXPECT_EQ(solutionAt(tensorClass(FieldFromBoolTensorLiteral{}), tensorProp), node(fn(BoolTensorToProp{})));
  using VF = VectorTypeClassField;
  EXPECT_EQ(solutionAt(vectorClass(VF::FieldFromVectorLiteral), vectorProp), node(fn(BoolVectorToProp{})));
  EXPECT_EQ(solutionAt(vectorClass(VF::FieldAtVector), standardVector), node(standardFunction(s::AtVector{})));
  EXPECT_EQ(solutionAt(vectorClass(VF::FieldAtVector), vectorProp), node(fn(PropNaryProductAt{})));
  EXPECT_EQ(solutionAt(vectorClass(VF::FieldForeachVector), standardVector), node(standardFunction(s::ForeachVector{})));
  EXPECT_EQ(solutionAt(vectorClass(VF::FieldForeachVector), vectorProp), node(fn(PropNaryProductForeach{})));
}

// The leading lambdas' (name, visibility kind, inserted flag, relevance), and the body under them.
struct Lambdas {
  std::vector<std::string> names;
  std::vector<Visibility> visibilities;
  std::vector<Relevance> relevances;
  std::optional<DE> body;
};
Lambdas lambdasOf(const DE& e) {
  Lambdas out;
  const DE* x = &e;
  // Follows the bodies through a pointer, outermost lambda first, so index 0 of each vector is the
  // outermost binder. The three vectors grow together and keep equal length; a binder without a
  // name is recorded as an empty string.
  while (const auto* l = x->asLam()) {
    out.names.push_back(s::nameOf(l->binder).value_or(""));
    out.visibilities.push_back(l->binder.visibility);
    out.relevances.push_back(l->binder.relevance);
    x = &l->body;
  }
  out.body = *x;
  return out;
}

TEST(DecidabilityInstanceTableTest, IdentitySolutionsOfTheLiteralFields) {
  Lambdas tensor = lambdasOf(*solutionAt(tensorClass(FieldFromBoolTensorLiteral{}), node(standardType(s::TensorType{}))));
  EXPECT_EQ(tensor.names, (std::vector<std::string>{"ds", "bs"}));
  EXPECT_EQ(tensor.visibilities, (std::vector<Visibility>{s::Implicit(false), s::Explicit}));
  // The flag is asserted separately, so the test does not depend on whether equality of
  // visibilities looks at it.
  EXPECT_FALSE(tensor.visibilities[0].inserted);
  EXPECT_EQ(tensor.relevances, (std::vector<Relevance>{s::Irrelevant, s::Relevant}));
  // Index 0 is the innermost binder, here bs, so the solution returns the literal unchanged; index
  // 1 would be ds.
  EXPECT_EQ(tensor.body, DE::BoundVar(noProvenance, Ix(0)));

  Lambdas vector = lambdasOf(
      *solutionAt(vectorClass(VectorTypeClassField::FieldFromVectorLiteral), node(standardType(s::VectorType{}))));
  EXPECT_EQ(vector.names, (std::vector<std::string>{"t", "d", "bs"}));
  EXPECT_EQ(vector.visibilities, (std::vector<Visibility>{s::Implicit(false), s::Implicit(false), s::Explicit}));
  EXPECT_FALSE(vector.visibilities[0].inserted);
  EXPECT_FALSE(vector.visibilities[1].inserted);
  EXPECT_EQ(vector.relevances, (std::vector<Relevance>{s::Irrelevant, s::Irrelevant, s::Relevant}));
  // Still index 0 although there is one more lambda: counting from the inside, bs is 0, d is 1 and
  // t is 2. The two type-level arguments are irrelevant and dropped by the body.
  EXPECT_EQ(vector.body, DE::BoundVar(noProvenance, Ix(0)));
}

}  // namespace
}  // namespace quorlan::test::dec
