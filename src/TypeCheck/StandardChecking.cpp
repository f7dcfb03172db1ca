/*
 * Ties the checker's two entries to the standard instance table and hands them out as one shared
 * pair of callbacks.
 */
#include "TypeCheck/StandardChecking.hpp"

#include "Compile/Type/Standard/Check.hpp"
#include "Compile/Type/Standard/InstanceTable.hpp"

namespace quorlan {

const StandardTypeChecking& standardTypeChecking() {
    // Built on the first call and kept until the program ends, so a FrontEnd can hold the returned
    // reference.
    static const StandardTypeChecking checking{
        [](Logger& logger, const syntax::Module& module, const FreeCtx<Builtin>& importsCtx, CoreProg&& program) {
            return typecheck::typeCheckProg<Builtin>(logger, module, typecheck::standardBuiltinInstances(), importsCtx,
                                                     std::move(program));
        },
        [](Logger& logger, const FreeCtx<Builtin>& ctx, const Expr<Builtin>& expr) {
            return typecheck::typeCheckSolitaryExpr<Builtin>(logger, typecheck::standardBuiltinInstances(), ctx, expr);
        }};
    return checking;
}

}  // namespace quorlan
