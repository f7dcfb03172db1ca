/*
 * Answers typing queries by building the typing table's entry at the given provenance and by
 * comparing against one fixed class.
 */
#include "Data/Builtin/Decidability/Typable.hpp"

#include "Data/Builtin/Decidability/Typing.hpp"

namespace quorlan {

Expr<DecidabilityBuiltin> TypableBuiltinTraits<DecidabilityBuiltin>::typeBuiltin(
    const DeclTypeLookup<DecidabilityBuiltin>&, const Provenance& p, const DecidabilityBuiltin& b) {
  return dsl::fromDSL(p, decidability::typeDecidabilityBuiltin(b));
}

bool TypableBuiltinTraits<DecidabilityBuiltin>::isCastConstraint(const DecidabilityBuiltin& b) {
  // Built once; the comparison includes the field, so classes of other tensor fields do not match.
  static const DecidabilityBuiltin literalField =
      decidability::typeClass(decidability::HasTensorTypeClassField{decidability::FieldFromBoolTensorLiteral{}});
  return b == literalField;
}

}  // namespace quorlan
