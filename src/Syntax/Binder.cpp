/*
 * Builds the display forms of binders, reads names out of them and renders them as
 * constructor-style debug text.
 */
#include "Syntax/Binder.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

// The flag follows the name because foldBinders, for a FoldableBinder target, takes a binder only
// when it has both.
BinderDisplayForm mkDefaultBinderDisplayForm(const std::optional<Name>& name) {
  if (name) return BinderDisplayForm{OnlyName{*name}, true};
  return BinderDisplayForm{OnlyType{}, false};
}

std::optional<Name> nameOf(const BinderNamingForm& f) {
  if (const auto* n = std::get_if<OnlyName>(&f)) return n->name;
  if (const auto* n = std::get_if<NameAndType>(&f)) return n->name;
  return std::nullopt;
}

std::optional<Name> nameOf(const BinderDisplayForm& f) { return nameOf(f.namingForm); }

std::string showBinderNamingForm(const BinderNamingForm& f, int prec) {
  if (const auto* n = std::get_if<OnlyName>(&f)) return show::con("OnlyName", {show::quoted(n->name)}, prec);
  if (const auto* n = std::get_if<NameAndType>(&f))
    return show::con("NameAndType", {show::quoted(n->name)}, prec);
  return "OnlyType";
}

std::string showBinderDisplayForm(const BinderDisplayForm& f, int prec) {
  // The naming form is an argument here, so it is shown at application precedence: a named one
  // gets parentheses, while "OnlyType" has no fields and stays bare.
  return show::con("BinderDisplayForm",
                   {showBinderNamingForm(f.namingForm, show::appPrec), show::boolean(f.foldable)}, prec);
}

}  // namespace quorlan::syntax
