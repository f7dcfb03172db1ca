// Resolution of instance arguments and casts over the standard vocabulary.

#include "Compile/Type/SubsystemImpl.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"

namespace quorlan {

template Expr<Builtin> setProvenanceThroughout(const Provenance&, const Expr<Builtin>&);
template syntax::GenericProg<Expr<Builtin>> resolveInstanceArgumentsAndCasts(Logger&,
                                                                             const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan
