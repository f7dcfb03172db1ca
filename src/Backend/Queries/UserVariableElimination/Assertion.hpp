#pragma once
// Compiling one comparison of rational tensors met while eliminating a query set's variables:
// either a linear relation over the query's tensor variables, or a boolean formula (from lifted
// conditionals, minimum and maximum, or a split into element comparisons) still to be compiled.
// Network applications inside the operands become fresh output variables; the equalities tying
// their input variables to the values given to the networks are collected for the caller.

#include <optional>
#include <variant>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Backend/Queries/Unblock/Unblock.hpp"
#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Syntax/Enums.hpp"

namespace quorlan {

// What the compilation of one property position reads.
struct ElimContext {
  Logger& logger;
  const FreeEnv<Builtin>& freeEnv;
  const PropertyMetaData& metaData;
};

// The state of one query set: its variables, and the network input equalities written since the
// caller last collected them.
struct QuerySetState {
  GlobalCtx ctx;
  std::vector<StdValue> networkEqualities;
};

// The unblocking actions of the elimination: a bound variable is replaced by the value recorded for
// it (itself when none is), a network application by the output variable of a new application,
// whose input equality is written to the state.
unblock::UnblockingActions eliminationActions(const ElimContext& c, QuerySetState& state);

// A formula still to be compiled, or the relation of the comparison.
using CompiledComparison = std::variant<StdValue, TensorAssertion>;

CompiledComparison compileComparison(const ElimContext& c, QuerySetState& state, syntax::ComparisonOp op,
                                     const TensorOp2Args<StdValue>& args);

// The relation `l op r` of two linear sides: l - r compared with zero (r - l for > and >=).
TensorAssertion relationOf(syntax::ComparisonOp op, const TensorLinearExpr& l, const TensorLinearExpr& r);

// The relation of a pure comparison of scalars (dimensions []) whose sides are a scalar literal
// and a variable minus a scalar literal, in either order (the element comparisons of a bound such
// as -e <= x!i - c <= e), built straight from the sides: the same relation as `relationOf` of the
// sides' linear forms, its constant of the same value and tensor form. Nothing for any other form.
std::optional<TensorAssertion> elementRelation(syntax::ComparisonOp op, const StdValue& lhs, const StdValue& rhs);

// The relation of an element comparison as normalisation leaves it, a scalar literal against an
// element of a tensor variable minus a scalar literal (`-e <= x!i - c`, `x!i - c <= e`), built
// without unblocking and purifying the sides: the relation `compileComparison` gives it. Nothing
// for any other form, when the element read is no variable, or when c is a constant zero (the
// subtraction then reduces to the element); the general steps then apply, to which this adds
// nothing.
std::optional<TensorAssertion> elementReadRelation(const ElimContext& c, const QuerySetState& state,
                                                   syntax::ComparisonOp op, const TensorOp2Args<StdValue>& args);
// The same, with the comparison's dimensions and operands read in place.
std::optional<TensorAssertion> elementReadRelation(const ElimContext& c, const QuerySetState& state,
                                                   syntax::ComparisonOp op, const Arg<StdValue>& dims,
                                                   const StdValue& lhs, const StdValue& rhs);

}  // namespace quorlan
