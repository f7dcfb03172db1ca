/*
 * Composes the text for an unsupported declared type from two printed types, and instantiates the
 * typing error templates for the Builtin vocabulary.
 */
#include "Compile/Print/TypingError.hpp"

#include <string>

#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Fragments.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Standard/Printable.hpp"
#include "Compile/Print/TypingErrorImpl.hpp"

namespace quorlan {

using namespace error_text;

Doc unsupportedAnnotationTypeDescriptionOf(const Doc& sort, const Identifier& identifier, const Doc& declaredType,
                                           const Doc& normalForm) {
  std::string declared = platform::layoutAsText(declaredType);
  std::string normal = platform::layoutAsText(normalForm);
  Doc reduction;
  // When both layouts are equal the reduction stays an empty Doc, so a type already in normal form
  // is shown once.
  if (declared != normal) reduction = w("which reduces to:") + nl() + ind(w(normal)) + nl();
  return words({w("The type of"), sort, prettyIdentName(identifier) + w(":")}) + nl() + ind(w(declared)) + nl() +
         reduction + w("is not supported");
}

// Pairs with the extern template in the header, which keeps files that include it from
// instantiating the template implicitly.
template Doc unsupportedAnnotationTypeDescription<Builtin>(const Doc&, const Identifier&, const GluedExpr<Builtin>&);

template UserError typecheck::typingErrorDetails<Builtin>(const typecheck::TypingError<Builtin>&);

}  // namespace quorlan
