#pragma once
// The texts of errors whose evidence comes from the linearity and polarity analyses and the loss
// functions, over plain inputs. The code that raises each error flattens its evidence into these
// shapes and calls the builder from `details`.

#include <optional>
#include <variant>
#include <vector>

#include "Backend/Prelude/Target.hpp"
#include "Compile/Error.hpp"
#include "Platform/Doc.hpp"
#include "Syntax/Enums.hpp"

namespace quorlan {

// ---- Alternating quantifiers --------------------------------------------------------------------

// One step between the outer quantifier and the inner one, each with where it happens.
struct NegationStep {
  Provenance provenance;
};
struct ImplicationLHSStep {
  Provenance provenance;
};
struct FunctionStep {
  Provenance provenance;
  syntax::FunctionPosition position;
};
using PolarityStep = std::variant<NegationStep, ImplicationLHSStep, FunctionStep>;

// How the polarity of the inner quantifier came about: the steps read from the outside in, then
// the inner quantifier itself.
struct PolarityChain {
  std::vector<PolarityStep> steps;
  Provenance innerQuantifier;
};

// The outer quantifier, where it is, and the chain that leads to the inner one.
struct QuantifierAlternation {
  syntax::Quantifier outer = syntax::Quantifier::Forall;
  Provenance outerProvenance;
  PolarityChain inner;
};

// The property holds alternating quantifiers; the evidence found, or the error the re-check under
// the polarity types failed with.
UserError unsupportedAlternatingQuantifiersError(QueryFormatID format, const DeclarationSite& property,
                                                 const QuantifierAlternation& evidence);
UserError unsupportedAlternatingQuantifiersError(QueryFormatID format, const DeclarationSite& property,
                                                 const CompileError& recheckFailure);

// ---- Non-linear constraints ---------------------------------------------------------------------

// Where a linear quantity comes from.
struct QuantifiedVariableSource {
  Provenance provenance;
  Name name;
};
struct NetworkOutputSource {
  Provenance provenance;
  Name name;
};

// How a linear quantity reaches an operation: the functions it passes through, read from the
// outside in, then its source.
struct LinearityChain {
  std::vector<FunctionStep> functions;
  std::variant<QuantifiedVariableSource, NetworkOutputSource> source;
};

enum class NonLinearityKind { LinearTimesLinear, DivideByLinear, PowLinearBase, PowLinearExponent };

// The offending operation and the linear operand (for a product, the left one and the right one).
struct NonLinearity {
  NonLinearityKind kind = NonLinearityKind::LinearTimesLinear;
  Provenance provenance;
  LinearityChain operand;
  std::optional<LinearityChain> rightOperand;  // present exactly for LinearTimesLinear
};

UserError unsupportedNonLinearConstraintError(QueryFormatID format, const DeclarationSite& property,
                                              const NonLinearity& evidence);
UserError unsupportedNonLinearConstraintError(QueryFormatID format, const DeclarationSite& property,
                                              const CompileError& recheckFailure);

// ---- Others --------------------------------------------------------------------------------------

// A field of a differentiable logic without a tensor counterpart: the logic, the field's printed
// name, its definition (a closed value) and the sub-expression that cannot be lifted, in its bound
// context.
UserError unableToLiftLogicFieldToTensorsError(DifferentiableLogicID logic, const Doc& field,
                                               const errors::StdValue& definition, const NamedBoundCtx& names,
                                               const errors::StdValue& subExpression);

// A quantifier inside the condition of an `if`, at the given place.
UserError quantifiedIfConditionError(const Provenance& provenance);

// A declaration used by no property whose type is too general to decide how to compile it (the
// text `details` shows for `UnusedMonomorphisableDeclaration`).
UserError unusedMonomorphisableDeclarationError(const Provenance& provenance, const Identifier& identifier);

}  // namespace quorlan
