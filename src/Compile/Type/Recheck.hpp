#pragma once
// Re-checking a checked, standard-typed program under an auxiliary type system. The re-check's
// failure is a value for the caller to use (the check mode reports it, the query compiler's
// diagnosis points at the offending part), never raised; the log's indentation is the same after
// the call as before it, also when the re-check failed halfway. Aborts still end the run.

#include <variant>

#include "Backend/Prelude/Target.hpp"
#include "Compile/Error.hpp"
#include "Compile/Type/CheckImpl.hpp"

namespace quorlan::typecheck {

template <HasTypeSystem B>
std::variant<syntax::GenericProg<Expr<B>>, CompileError> typeCheckWithSubsystem(
    Logger& logger, SecondaryTypeSystem system, const InstanceDatabase<B>& instances,
    const syntax::GenericProg<Expr<Builtin>>& prog) {
  using Result = std::variant<syntax::GenericProg<Expr<B>>, CompileError>;
  const std::int64_t depth = logger.getCallDepth();
  platform::Doc name = platform::text("typing using") + platform::space() + quotePretty(pretty(system)) +
                       platform::space() + platform::text("type subsystem");
  return logCompilerPass(logger, LoggingLevel::MinDetail, name, [&]() -> Result {
    Result result = [&]() -> Result {
      try {
        return typeCheckProg<B>(logger, syntax::User{}, instances, FreeCtx<B>(), prog);
      } catch (const CompileError& e) {
        return e;
      }
    }();
    // Passes left by an error did not bring their depth back; this pass's own depth is d + 1.
    logger.setCallDepth(depth + 1);
    return result;
  });
}

}  // namespace quorlan::typecheck
