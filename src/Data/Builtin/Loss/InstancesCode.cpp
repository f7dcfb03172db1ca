// The loss vocabulary's expressions, values, substitution, conversion to the standard vocabulary,
// read-back, argument records and builtin patterns.

#include "Data/Builtin/Loss/Instances.hpp"

#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Type/IrrelevanceImpl.hpp"
#include "Data/Builtin/Interface/ArgsImpl.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"
#include "Data/Code/InterfaceImpl.hpp"
#include "Data/Code/ValueImpl.hpp"

namespace quorlan {

// An explicit instantiation needs the template bodies in view, which is why the Impl headers are
// included above and not just the plain ones.
QUORLAN_INSTANTIATE_EXPR(LossBuiltin)
QUORLAN_INSTANTIATE_EXPR_SUBST(LossBuiltin)
QUORLAN_INSTANTIATE_VALUE(LossBuiltin)
QUORLAN_INSTANTIATE_ARGS(Value<LossBuiltin>)
template Expr<Builtin> convertExprBuiltins<LossBuiltin, Builtin>(const Expr<LossBuiltin>&);
// Read-back takes one instantiation per target vocabulary: loss values are quoted into loss
// expressions and also straight into standard ones.
QUORLAN_QUOTE_DECLARE(, LossBuiltin, LossBuiltin)
QUORLAN_QUOTE_DECLARE(, LossBuiltin, Builtin)
template syntax::GenericProg<Expr<LossBuiltin>> removeIrrelevantCodeFromProg(Logger&,
                                                                             const syntax::GenericProg<Expr<LossBuiltin>>&);

// The accessors are instantiated over values, the form in which the primitive tables of this
// vocabulary use them.
QUORLAN_LOSS_ACCESS_FUNCTIONS(QUORLAN_LOSS_ACCESS_DEFINE, Value<LossBuiltin>)
QUORLAN_LOSS_LIST_WALKS(, Value<LossBuiltin>)

}  // namespace quorlan
