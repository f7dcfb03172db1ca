/*
 * Stops a candidate's instantiation at an explicit binder, since only implicit and instance
 * arguments can be made up.
 */
#include "Compile/Type/Constraint/InstanceSolver.hpp"

namespace quorlan::typecheck {

void explicitArgumentInInstanceTelescope() {
  compilerDeveloperError(platform::text("Should not have an explicit argument in instance goal telescope"));
}

}  // namespace quorlan::typecheck
