#include "Compile/Print/TypingError.hpp"

#include <string>

#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Fragments.hpp"
#include "Compile/Print/Pretty.hpp"

namespace quorlan {

using namespace error_text;

Doc unsupportedAnnotationTypeDescriptionOf(const Doc& sort, const Identifier& identifier, const Doc& declaredType,
                                           const Doc& normalForm) {
  std::string declared = platform::layoutAsText(declaredType);
  std::string normal = platform::layoutAsText(normalForm);
  Doc reduction;
  if (declared != normal) reduction = w("which reduces to:") + nl() + ind(w(normal)) + nl();
  return words({w("The type of"), sort, prettyIdentName(identifier) + w(":")}) + nl() + ind(w(declared)) + nl() +
         reduction + w("is not supported");
}

template <Vocabulary B>
Doc unsupportedAnnotationTypeDescription(const Doc& sort, const Identifier& identifier, const GluedExpr<B>& type) {
  return unsupportedAnnotationTypeDescriptionOf(sort, identifier, prettyFriendlyEmptyCtx(type.unnormalised),
                                                prettyFriendlyEmptyCtx(type.normalised));
}

template Doc unsupportedAnnotationTypeDescription<Builtin>(const Doc&, const Identifier&, const GluedExpr<Builtin>&);

}  // namespace quorlan
