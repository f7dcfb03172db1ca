#pragma once
// Re-checking a checked program under an auxiliary type system, and the pass that replaces every
// overloaded operation by the expression of its solved instance and every cast by its expansion,
// so that later passes see plain operations.

#include "Data/Code/Expr.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// Every expression node (not arguments or binders, which keep theirs) given provenance `p`.
template <Vocabulary B>
Expr<B> setProvenanceThroughout(const Provenance& p, const Expr<B>& e);

// The logged pass "resolution of instance arguments and casts": in every expression of every
// declaration, first each type-class operation becomes its instance argument's expression (every
// node carrying the operation's provenance) instantiated with the arguments after the instance
// argument; then each cast becomes its expansion. An operation without an instance argument is the
// developer error of the instance-argument lookup; a failing expansion fails the pass.
template <Vocabulary B>
syntax::GenericProg<Expr<B>> resolveInstanceArgumentsAndCasts(Logger& logger, const syntax::GenericProg<Expr<B>>& prog);

extern template Expr<Builtin> setProvenanceThroughout(const Provenance&, const Expr<Builtin>&);
extern template syntax::GenericProg<Expr<Builtin>> resolveInstanceArgumentsAndCasts(
    Logger&, const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan
