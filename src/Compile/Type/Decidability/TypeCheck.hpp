#pragma once
// The decidability check that prepares a checked program for export to a theorem prover.

#include "Data/Builtin/Decidability/Core.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// Re-checks the standard-typed program in the decidability system (logged as the pass "typing
// using 'Decidability' type subsystem"), then monomorphises it and resolves its instance
// arguments and casts. A program the system cannot type is a developer error naming the action
// "determine the decidability of the program for export to ITP"; the log's indentation is the
// same afterwards as before. Errors of monomorphisation and resolution propagate unchanged.
syntax::GenericProg<Expr<DecidabilityBuiltin>> decidabilityTypeCheck(Logger& logger,
                                                                     const syntax::GenericProg<Expr<Builtin>>& program);

// The program as the decidability check expects it, prepared in the standard system as the compile
// road prepares it: monomorphised over its non-explicit binders (declarations outside the user's
// module dropped when unused), then its instance arguments and casts resolved. The check mode
// prepares the program joined with its imports this way.
syntax::GenericProg<Expr<Builtin>> prepareForDecidabilityCheck(Logger& logger,
                                                               const syntax::GenericProg<Expr<Builtin>>& program);

}  // namespace quorlan
