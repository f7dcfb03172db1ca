#pragma once
// The decidability vocabulary's evaluation interface and the expression builders its instance and
// typing tables are written with.
//
// Almost nothing computes in this system: only the standard `Iterate` and `FoldList` unfold, so
// that types built with them reduce while a program is re-checked. The class operations are the
// type-class operations. The two casts, `BoolTensorToProp` and `BoolVectorToProp`, are expanded
// after checking when they are applied to a literal: a literal boolean tensor becomes `PropTrue`
// or `PropFalse`, a vector literal of propositions the conjunction of its elements. The
// evaluators log nothing.

#include <optional>

#include "Data/Builtin/Decidability/Access.hpp"
#include "Data/Builtin/Decidability/Blocking.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Code/Interface.hpp"

namespace quorlan {

namespace decidability {

using E = Expr<DecidabilityBuiltin>;
using BuiltinView = Accessor<E, BuiltinApp<DecidabilityBuiltin, E>>;

// `PropTrue` when every element of the literal tensor viewed in `tensorOp1Arg` is true (a constant
// tensor by its one value, whatever its shape; a dense one scanned up to its first false
// element), `PropFalse` otherwise: the view's builtin with no arguments. The dimensions are not
// used. Anything but the bare `BoolTensorLiteral` is a developer error.
E evalBoolTensorToProp(Logger& logger, const BuiltinView& view, const TensorOp1Args<E>& args);

// The vector literal's elements e1 .. en as one proposition: `PropTrue` for none, e1 for one, and
// otherwise `PropAnd` e2 (`PropAnd` e3 (... (`PropAnd` en e1))), every node without provenance and
// every argument explicit. Anything but a vector literal is a developer error.
E evalBoolVectorToProp(Logger& logger, const VectorOp1Args<E>& args);

// Builders: the type of propositions; the proposition implementations of the tensor and vector
// types (λ t. λ .ds. Prop and λ t. λ .d. Prop); the two representation classes.
dsl::DSLExpr<DecidabilityBuiltin> tProp();
dsl::DSLExpr<DecidabilityBuiltin> propTensor();
dsl::DSLExpr<DecidabilityBuiltin> propVector();
dsl::DSLExpr<DecidabilityBuiltin> isTensorType();
dsl::DSLExpr<DecidabilityBuiltin> isVectorType();

}  // namespace decidability

template <>
struct NormalisableBuiltinTraits<DecidabilityBuiltin> {
  static builtin::EvalScheme<DecidabilityBuiltin> evalScheme(const DecidabilityBuiltin& b);
  static bool isTypeClassOp(const DecidabilityBuiltin& b) { return b.index() == 5; }
  // The expansion of the two casts: with no argument the cast itself at `p`; with exactly two,
  // the dimensions and the literal, the proposition computed above; with any other number the cast
  // applied to the arguments unchanged. Nothing for every other builtin.
  static std::optional<CastFn<DecidabilityBuiltin>> isCast(const Provenance& p, const DecidabilityBuiltin& b);
};

static_assert(NormalisableBuiltin<DecidabilityBuiltin>);

}  // namespace quorlan
