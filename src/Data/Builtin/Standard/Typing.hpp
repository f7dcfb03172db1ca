#pragma once
// The typing table of the standard vocabulary: the type of every standard builtin, every node
// carrying the provenance given but the class heading the type of each of its own instance
// binders, which is only ever an instance goal and carries none. Types, constructors and functions
// follow the generic rules shared by every vocabulary that has them; the casts, the type classes,
// the overloaded operations and the natural-in-domain constraint are typed here; a derived
// function takes the type its standard-library declaration records.
//
// Notation of the comments: {x : A} → B implicit, {{A}} → B instance, a leading dot irrelevant;
// NatLit(T) is (x : Nat) → .{{NatInDomainConstraint x T}} → T; Scalar is Tensor Rat .(Nil {Nat}).

#include "Data/Builtin/Interface/Typable.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Expr.hpp"

namespace quorlan {

// The type of `b` at provenance p. Only a derived function reads `decls` (its declaration's
// type); a missing declaration is the lookup's developer error. Every other builtin's type is a
// pure function of the builtin and p; at the empty provenance it is, but for a tensor literal, one
// expression shared by every call (per thread), built once.
Expr<Builtin> typeStandardBuiltin(const DeclTypeLookup<Builtin>& decls, const Provenance& p, const Builtin& b);

}  // namespace quorlan
