// The program checker over the decidability vocabulary with its type system.
#include "Compile/Type/CheckImpl.hpp"
#include "Compile/Type/Decidability/Instances.hpp"

namespace quorlan::typecheck {

template syntax::GenericProg<Expr<DecidabilityBuiltin>> typeCheckProg(Logger&, const syntax::Module&,
                                                                      const InstanceDatabase<DecidabilityBuiltin>&,
                                                                      const FreeCtx<DecidabilityBuiltin>&,
                                                                      const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan::typecheck
