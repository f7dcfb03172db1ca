#pragma once
// The preparation of a checked standard program for a re-check in an auxiliary type system
// (linearity, polarity). The auxiliary systems convert only plain operations: no overloaded
// operation, type class, cast or derived builtin, no implicit argument, and list, vector and
// tensor types with their element type only. The preparation, in order:
//   1. every derived-function builtin becomes the free variable of its standard-library
//      declaration, at the same provenance and with the same arguments, so that monomorphisation
//      redirects its uses to the specialised copies;
//   2. monomorphisation over every binder that is not explicit, keeping the unused declarations
//      that `keep` names (the others are dropped);
//   3. erasure of irrelevant code;
//   4. removal of implicit arguments (the pass "removal of implicit arguments", its program logged
//      at `MaxDetail`);
//   5. resolution of instance arguments and casts.
// A program that still holds a type-class operation or a cast whose arguments went in step 4 was
// not resolved before it reached here: callers resolve the user program first.
#include <functional>
#include <vector>

#include "Compile/ObjectFile.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

TypedProg prepareForAuxiliaryRecheck(Logger& logger, const TypedProg& program,
                                     const std::function<bool(const Identifier&)>& keep);

// A checked specification prepared as the query compiler's diagnosis prepares it: the user program
// monomorphised over its binders that are not explicit (keeping its properties) and resolved, then
// joined with its imports (in front) and prepared keeping the properties. Unused declarations other
// than properties are dropped; the properties keep their order.
TypedProg prepareSpecificationForAuxiliaryRecheck(Logger& logger, const std::vector<TypedProg>& imports,
                                                  const TypedProg& program);

// The expression without implicit arguments: instance and explicit arguments are kept; an
// application left without arguments is its function; an application whose function became an
// application is flattened into one, arguments in order. Binder types, let-bound values, record
// fields and record accesses are processed; leaves are unchanged.
Expr<Builtin> removeImplicitArguments(const Expr<Builtin>& e);

// Every derived-function builtin replaced by the free variable of its declaration.
Expr<Builtin> derivedFunctionsToFreeVariables(const Expr<Builtin>& e);

}  // namespace quorlan
