/*
 * Renders restriction sorts for debugging and guards access to the sort, which is absent in a
 * placeholder.
 */
#include "Compile/Type/RestrictionOrigin.hpp"

#include "Syntax/Error.hpp"

namespace quorlan {

std::string showRestrictedDecl(const RestrictedDecl& d, int prec) {
  if (const auto* p = std::get_if<RestrictedParameter>(&d)) {
    std::string out = "RestrictedParameter " + syntax::showParameterSort(p->sort);
    return prec >= 11 ? "(" + out + ")" : out;
  }
  if (std::holds_alternative<RestrictedProperty>(d)) return "RestrictedProperty";
  if (std::holds_alternative<RestrictedNetwork>(d)) return "RestrictedNetwork";
  // The last alternative is reached by elimination, so a new one added to the variant would print
  // as this.
  return "RestrictedDataset";
}

const RestrictedDecl& RestrictedDeclSort::value() const {
  if (!sort_) syntax::developerError(platform::text("function IO constraints should never fail"));
  return *sort_;
}

std::string showRestrictedDeclSort(const RestrictedDeclSort& s, int prec) {
  // Tested first because value() raises a developer error on a placeholder.
  if (s.isPlaceholder()) return "NoRestrictedDeclSort";
  return showRestrictedDecl(s.value(), prec);
}

}  // namespace quorlan
