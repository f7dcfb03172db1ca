#pragma once
// The typing table of the decidability vocabulary. The standard types, constructors and functions
// keep their standard types (with their standard types wrapped in this vocabulary), except the
// quantifier over rational tensors, whose body and result are propositions; the four derived
// functions, the type classes, their operations and the proposition functions are typed here.
//
// Notation of the comments: {x : A} → B implicit, {{A}} → B instance, a leading dot irrelevant;
// `tensor` is the representation of boolean tensors that an operation's class is solved at.
//
// `PropNaryProduct`, `PropNaryProductAt` and `PropNaryProductForeach` have no type: running the
// builder of any of them is the developer error "PropNaryProduct not supported"; asking for the
// builder is not.

#include "Data/Builtin/Decidability/Core.hpp"
#include "Data/Code/DSL.hpp"

namespace quorlan::decidability {

dsl::DSLExpr<DecidabilityBuiltin> typeDecidabilityBuiltin(const DecidabilityBuiltin& b);

// The field's own type R(f), after the representation binder and the class's instance binder.
dsl::DSLExpr<DecidabilityBuiltin> typeOfTensorField(const TensorTypeClassField& f,
                                                    const dsl::DSLExpr<DecidabilityBuiltin>& tensor);
dsl::DSLExpr<DecidabilityBuiltin> typeOfVectorField(VectorTypeClassField f,
                                                    const dsl::DSLExpr<DecidabilityBuiltin>& vector);

}  // namespace quorlan::decidability
