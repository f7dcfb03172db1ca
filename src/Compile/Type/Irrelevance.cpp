// Erasure of irrelevant code over the standard vocabulary.

#include "Compile/Type/IrrelevanceImpl.hpp"

namespace quorlan {

// These definitions satisfy the `extern template` declarations in Irrelevance.hpp, one for one. An
// overload added there needs its line here as well, or files that call it compile but fail to
// link.
template Expr<Builtin> removeIrrelevantCode(const Expr<Builtin>&);
template ExprArg<Builtin> removeIrrelevantCode(const ExprArg<Builtin>&);
template ExprBinder<Builtin> removeIrrelevantCode(const ExprBinder<Builtin>&);
template syntax::GenericDecl<Expr<Builtin>> removeIrrelevantCode(const syntax::GenericDecl<Expr<Builtin>>&);
template syntax::GenericProg<Expr<Builtin>> removeIrrelevantCode(const syntax::GenericProg<Expr<Builtin>>&);
template syntax::GenericProg<Expr<Builtin>> removeIrrelevantCodeFromProg(Logger&, const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan
