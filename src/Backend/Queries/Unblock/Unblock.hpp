#pragma once
// Unblocking of the operands of an assertion. After normalisation an operation whose arguments are
// not literals stays a neutral application: a quantified tensor variable, a network application or
// a conditional inside it keeps it from reducing. Unblocking replaces variables and network
// applications by what the caller supplies, lifts every conditional out of the operation's
// arguments, and evaluates the operation again on the rewritten arguments.

#include <functional>
#include <string>

#include "Data/BoundCtx.hpp"
#include "Data/Code/TypedView.hpp"
#include "Data/FreeEnv.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::unblock {

// Whether a bound rational-tensor variable met at the current position may stay a variable
// (`VarLevel`: the two sides of an assertion) or must be replaced through the caller's action
// (`NonVarLevel`: the tensor of a reduction, the elements of a stack, the tensor being indexed).
enum class Depth { VarLevel, NonVarLevel };

// The caller's hooks. `unblockRatTensorBoundVar` gives the value standing for the variable of a
// level, used as it is. `unblockNetworkApp` gives the value standing for the application of the
// named network to the (not yet unblocked) input; it is unblocked again at the same depth.
struct UnblockingActions {
  std::function<StdValue(Lv)> unblockRatTensorBoundVar;
  std::function<StdValue(const std::string&, const StdValue&)> unblockNetworkApp;
};

// What unblocking reads: the logger, the declarations (to apply the function of a foreach) and the
// names of the bound variables, used only for printing. The names are read when a line is printed,
// since the caller's actions may bind new variables on the way.
struct UnblockEnv {
  Logger& logger;
  const FreeEnv<Builtin>& freeEnv;
  std::function<NamedBoundCtx()> boundCtx;
};

// A blocked boolean atom (an index or natural comparison, a boolean reduction, an element of a
// boolean tensor) unblocked and evaluated again. A form this cannot rewrite, or a rewrite that
// changes nothing, is the developer error "Failed to unblock expression:".
StdValue unblockBoolExpr(const UnblockEnv& env, const StdValue& value);

// One side of an assertion unblocked at the given depth.
StdValue unblockRatTensorValue(const UnblockEnv& env, const UnblockingActions& actions, Depth depth,
                               const StdValue& value);

}  // namespace quorlan::unblock
