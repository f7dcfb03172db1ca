/*
 * Builds the table from which the checker picks an implementation for each overloaded boolean
 * operation, and wraps it as an instance database. Each operation is turned into a pair of
 * expressions, one computing on decidable booleans and one building a proposition. The pair is
 * filed as two rows whose heads differ only in the representation they name, so the representation
 * found during checking selects the row. Rows for the representation classes and for valid
 * property and network types are added around these. The table is built on first use, and the
 * database is then made from it; both are shared afterwards.
 */
#include "Compile/Type/Decidability/InstanceTable.hpp"

#include <unordered_map>

#include "Compile/Type/Constraint/Core.hpp"
#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Data/DSL.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::decidability {

namespace {

namespace s = syntax;
using namespace dsl;
using D = DecidabilityBuiltin;
using X = DSLExpr<D>;
using Candidate = typecheck::InstanceCandidate<D>;

// The order here fixes the order of the comparison rows in the table. Six operators, four
// comparison fields and two representations give 48 rows.
constexpr ComparisonOp comparisonOps[] = {ComparisonOp::Le, ComparisonOp::Lt, ComparisonOp::Ge,
                                          ComparisonOp::Gt, ComparisonOp::Eq, ComparisonOp::Ne};
constexpr Quantifier quantifiers[] = {Quantifier::Forall, Quantifier::Exists};

// The class applied to one explicit, relevant argument.
X classOf(const DecidabilityBuiltinTypeClass& c, const X& arg) {
  return app<D>(builtinDecidableTypeClass(c), {{s::Explicit, s::Relevant, arg}});
}

X standardFunction(const s::BuiltinFunction& f) { return builtinFunction<D>(f); }

// λ .{ds : List Nat}. λ (bs : Tensor Bool .ds). bs
X tensorIdentity() {
  return lam<D>("ds", s::Implicit(false), s::Irrelevant, tDims<D>(), [](const X& ds) {
    return lam<D>("bs", s::Explicit, s::Relevant, tBoolTensor<D>(ds), [](const X& bs) { return bs; });
  });
}

// λ .{t : Type 0}. λ .{d : Nat}. λ (bs : Vector t .d). bs
// The element type is taken implicitly, as the field's type passes it: evaluating the field applied
// to its arguments beta-reduces this solution, and an explicit binder there meets the implicit
// element type and stops evaluation.
X vectorIdentity() {
  return lam<D>("t", s::Implicit(false), s::Irrelevant, type0<D>(), [](const X& t) {
    // The element type is captured by value, so the inner callback holds its own copy and does not
    // depend on the lifetime of the outer callback's parameter.
    return lam<D>("d", s::Implicit(false), s::Irrelevant, tNat<D>(), [t](const X& d) {
      return lam<D>("bs", s::Explicit, s::Relevant, tVector<D>(t, d), [](const X& bs) { return bs; });
    });
  });
}

// The decidable and the proposition implementation of a tensor operation.
std::pair<X, X> implementations(const TensorTypeClassField& f) {
  // The first of each pair is the decidable implementation and the second the proposition;
  // addTensorField unpacks them in that order. Both have the same type, so swapping them would
  // still compile. A field alternative without a handler here fails to compile, because std::visit
  // needs one for each.
  return std::visit(
      platform::Overloaded{
          [](const FieldFromBoolTensorLiteral&) { return std::pair{tensorIdentity(), decFunction(BoolTensorToProp{})}; },
          [](const FieldNot&) { return std::pair{standardFunction(s::Not{}), decFunction(PropNot{})}; },
          [](const FieldAnd&) { return std::pair{standardFunction(s::And{}), decFunction(PropAnd{})}; },
          [](const FieldOr&) { return std::pair{standardFunction(s::Or{}), decFunction(PropOr{})}; },
          [](const FieldImplies&) { return std::pair{standardFunction(s::Implies{}), decFunction(PropImplies{})}; },
          [](const FieldReduceAnd&) { return std::pair{standardFunction(s::ReduceAndTensor{}), decFunction(PropAnd{})}; },
          [](const FieldReduceOr&) { return std::pair{standardFunction(s::ReduceOrTensor{}), decFunction(PropOr{})}; },
          [](const FieldCompareNat& x) {
            return std::pair{standardFunction(s::CompareNat{x.op}), decFunction(PropCompareNat{x.op})};
          },
          [](const FieldCompareIndex& x) {
            return std::pair{standardFunction(s::CompareIndex{x.op}), decFunction(PropCompareIndex{x.op})};
          },
          [](const FieldCompareRatTensorPointwise& x) {
            return std::pair{standardFunction(s::CompareRatTensorPointwise{x.op}),
                             decFunction(PropCompareRatTensorPointwise{x.op})};
          },
          [](const FieldCompareRatTensorReduced& x) {
            // The reduced comparison uses the same proposition function as the pointwise one, so
            // only the decidable side tells the two fields apart. FieldAnd and FieldReduceAnd
            // share PropAnd in the same way, as do the two disjunctions with PropOr.
            return std::pair{builtinDerivedFunction(s::CompareRatTensorReduced{x.op}),
                             decFunction(PropCompareRatTensorPointwise{x.op})};
          },
          [](const FieldQuantifyIndex& x) {
            return std::pair{builtinDerivedFunction(s::QuantifyIndex{x.quantifier}),
                             decFunction(PropQuantifyIndex{x.quantifier})};
          },
          [](const FieldQuantifyInList& x) {
            return std::pair{builtinDerivedFunction(s::QuantifyInList{x.quantifier}),
                             decFunction(PropQuantifyInList{x.quantifier})};
          },
          [](const FieldForeachTensor&) {
            return std::pair{standardFunction(s::ForeachTensor{}), decFunction(PropNaryProductForeach{})};
          },
          [](const FieldAtTensor&) { return std::pair{standardFunction(s::AtTensor{}), decFunction(PropNaryProductAt{})}; },
      },
      f);
}

std::pair<X, X> implementations(VectorTypeClassField f) {
  switch (f) {
    case VectorTypeClassField::FieldFromVectorLiteral:
      return {vectorIdentity(), decFunction(BoolVectorToProp{})};
    case VectorTypeClassField::FieldForeachVector:
      return {standardFunction(s::ForeachVector{}), decFunction(PropNaryProductForeach{})};
    case VectorTypeClassField::FieldAtVector:
      break;
  }
  // FieldAtVector breaks out of the switch to reach this return, which also gives the function a
  // result on its last path. An enumerator added without its own case would end here too and get
  // the lookup implementations.
  return {standardFunction(s::AtVector{}), decFunction(PropNaryProductAt{})};
}

// Adds two rows for one field. For FieldAnd, the head naming the raw tensor type is solved by the
// standard And, and the head naming propTensor by PropAnd. Neither is a default, since the choice
// of representation is left to the isTensorType rows.
void addTensorField(std::vector<Candidate>& rows, const TensorTypeClassField& f) {
  auto [decidable, proposition] = implementations(f);
  rows.push_back(typecheck::mkCandidate<D>(classOf(HasTensorTypeClassField{f}, tTensorRaw<D>()), decidable, false));
  rows.push_back(typecheck::mkCandidate<D>(classOf(HasTensorTypeClassField{f}, propTensor()), proposition, false));
}

void addVectorField(std::vector<Candidate>& rows, VectorTypeClassField f) {
  auto [decidable, proposition] = implementations(f);
  rows.push_back(typecheck::mkCandidate<D>(classOf(HasVectorTypeClassField{f}, tVectorRaw<D>()), decidable, false));
  rows.push_back(typecheck::mkCandidate<D>(classOf(HasVectorTypeClassField{f}, propVector()), proposition, false));
}

// The row count can be checked by group: 2 validity rows, 2 for the tensor representation, 18 for
// the nine plain tensor fields, 48 for comparisons, 8 for quantifiers, 2 for the vector
// representation and 6 for the vector fields, 86 in all. Adding a field or an operator changes
// this total, which the header states.
std::vector<Candidate> buildCandidates() {
  std::vector<Candidate> rows;
  rows.push_back(typecheck::mkCandidate<D>(classOf(ValidPropertyType{}, tProp()), tUnit<D>(), false));
  X network = forAllDims<D>([](const X& ds1) {
    return forAllDims<D>([ds1](const X& ds2) {
      return classOf(ValidNetworkType{}, arrow<D>(tRatTensor<D>(ds1), tRatTensor<D>(ds2)));
    });
  });
  // The solution takes one dimension lambda for each of the two quantifiers in the head, in the
  // same order. Both arguments are ignored, as the result is the unit type whatever the shapes
  // are.
  X networkSolution = lamDims<D>([](const X&) { return lamDims<D>([](const X&) { return tUnit<D>(); }); });
  rows.push_back(typecheck::mkCandidate<D>(network, networkSolution, false));
  // The final true marks this row as the default, so a representation that nothing else settles
  // becomes the boolean tensor. The propTensor row below must stay false for the class to keep a
  // single default.
  rows.push_back(typecheck::mkCandidate<D>(isTensorType(), tTensorRaw<D>(), true));
  rows.push_back(typecheck::mkCandidate<D>(isTensorType(), propTensor(), false));
  for (const TensorTypeClassField& f :
       {TensorTypeClassField{FieldNot{}}, TensorTypeClassField{FieldAnd{}}, TensorTypeClassField{FieldOr{}},
        TensorTypeClassField{FieldImplies{}}, TensorTypeClassField{FieldReduceAnd{}},
        TensorTypeClassField{FieldReduceOr{}}, TensorTypeClassField{FieldFromBoolTensorLiteral{}},
        TensorTypeClassField{FieldAtTensor{}}, TensorTypeClassField{FieldForeachTensor{}}})
    addTensorField(rows, f);
  for (ComparisonOp op : comparisonOps) {
    addTensorField(rows, FieldCompareIndex{op});
    addTensorField(rows, FieldCompareNat{op});
    addTensorField(rows, FieldCompareRatTensorPointwise{op});
    addTensorField(rows, FieldCompareRatTensorReduced{op});
  }
  for (Quantifier q : quantifiers) {
    addTensorField(rows, FieldQuantifyIndex{q});
    addTensorField(rows, FieldQuantifyInList{q});
  }
  // Vectors follow the same scheme as tensors, with the raw vector type as the default.
  rows.push_back(typecheck::mkCandidate<D>(isVectorType(), tVectorRaw<D>(), true));
  rows.push_back(typecheck::mkCandidate<D>(isVectorType(), propVector(), false));
  for (VectorTypeClassField f : {VectorTypeClassField::FieldFromVectorLiteral, VectorTypeClassField::FieldAtVector,
                                 VectorTypeClassField::FieldForeachVector})
    addVectorField(rows, f);
  return rows;
}

}  // namespace

// The function-local static is initialised once, even if several threads make the first call, and
// the returned reference stays valid for later callers.
const std::vector<Candidate>& decidabilityInstanceCandidates() {
  static const std::vector<Candidate> rows = buildCandidates();
  return rows;
}

// Calling the candidate function inside the initialiser ensures that the rows exist before the
// database is made, whichever of the two functions is called first.
const typecheck::InstanceDatabase<D>& decidabilityBuiltinInstances() {
  static const typecheck::InstanceDatabase<D> db =
      typecheck::makeInstanceDatabase<D>(decidabilityInstanceCandidates(), {});
  return db;
}

}  // namespace quorlan::decidability
