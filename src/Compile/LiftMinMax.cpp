/*
 * Unfolds a boolean conditional through the routine of conditional lifting, changing only the log
 * word.
 */
#include "Compile/LiftMinMax.hpp"

#include "Compile/LiftIf.hpp"

namespace quorlan::lift_min_max {

StdValue unfoldIf(Logger& logger, const NamedBoundCtx& ctx, const IfArgs<StdValue>& args) {
  return lift_if::detail::unfoldIfLogged(logger, ctx, args, "elim-if");
}

}  // namespace quorlan::lift_min_max
