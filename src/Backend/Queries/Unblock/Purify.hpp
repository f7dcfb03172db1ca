#pragma once
// Purification of one assertion: both sides unblocked, conditionals lifted out, the comparison
// evaluated again. A plain comparison whose sides hold no minimum or maximum at the top is pure;
// otherwise the first impurity found is rewritten into an equivalent formula over simpler
// comparisons, which may themselves still be impure.

#include <utility>
#include <variant>

#include "Backend/Queries/Unblock/Unblock.hpp"
#include "Syntax/Enums.hpp"

namespace quorlan::unblock {

// A boolean conditional brought to the top of the assertion.
struct LiftedIf {
  IfArgs<StdValue> args;
};
// A minimum (`isMin`) or maximum at the top of one side: the operator as seen from that side, and
// the other side.
struct LiftedMinMax {
  bool isMin;
  TensorOp2Args<StdValue> minMax;
  syntax::ComparisonOp op;
  StdValue other;
};
using Impurity = std::variant<LiftedIf, LiftedMinMax>;

// Either the rewritten (impure) assertion as a boolean value still to be compiled, or the pure
// comparison's dimensions and its two unblocked sides.
using PurifyResult = std::variant<StdValue, TensorOp2Args<StdValue>>;

// The actions are taken by value: the purification gives them a cache of its own.
PurifyResult tryPurifyAssertion(const UnblockEnv& env, UnblockingActions actions, syntax::ComparisonOp op,
                                const TensorOp2Args<StdValue>& args);

// The boolean formula equivalent to the impure assertion.
StdValue impurityToBoolValue(Logger& logger, const NamedBoundCtx& ctx, const Impurity& impurity);

}  // namespace quorlan::unblock
