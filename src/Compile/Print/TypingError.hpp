#pragma once
// The texts of typing errors, and the description of a declared type that its annotation does not
// allow, which resource errors use too.

#include "Compile/Error.hpp"
#include "Data/Code/Value.hpp"
#include "Platform/Doc.hpp"

namespace quorlan {

// "The type of <sort> 'f':", the declared type indented on the next line, its normal form after
// "which reduces to:" when the two print differently, then "is not supported". The declared type
// is printed in the empty context with its builtins converted to the standard vocabulary, the
// normal form read back at depth 0.
template <Vocabulary B>
Doc unsupportedAnnotationTypeDescription(const Doc& sort, const Identifier& identifier, const GluedExpr<B>& type);

extern template Doc unsupportedAnnotationTypeDescription<Builtin>(const Doc&, const Identifier&,
                                                                  const GluedExpr<Builtin>&);

// The same from the two printed types.
Doc unsupportedAnnotationTypeDescriptionOf(const Doc& sort, const Identifier& identifier, const Doc& declaredType,
                                           const Doc& normalForm);

}  // namespace quorlan
