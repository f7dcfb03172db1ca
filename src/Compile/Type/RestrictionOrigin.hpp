#pragma once
// The origin of an instance constraint that a type system adds when it restricts the type of a
// declaration: what it restricts, where, and in which declaration environment. The restriction
// errors of the type systems read it when such a constraint fails.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Data/Code/Expr.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan {

// The sort of declaration whose type is restricted.
struct RestrictedParameter {
  syntax::ParameterSort sort;
  friend bool operator==(const RestrictedParameter&, const RestrictedParameter&) = default;
};
struct RestrictedProperty {
  friend bool operator==(const RestrictedProperty&, const RestrictedProperty&) = default;
};
struct RestrictedNetwork {
  friend bool operator==(const RestrictedNetwork&, const RestrictedNetwork&) = default;
};
struct RestrictedDataset {
  friend bool operator==(const RestrictedDataset&, const RestrictedDataset&) = default;
};
using RestrictedDecl = std::variant<RestrictedParameter, RestrictedProperty, RestrictedNetwork, RestrictedDataset>;

// "RestrictedParameter NonInferable", "RestrictedProperty", ...; parenthesised at precedence 11
// when it has an argument.
std::string showRestrictedDecl(const RestrictedDecl& d, int prec = 0);

// The restricted sort, or the placeholder that the input/output constraints of functions carry:
// those constraints never fail as restrictions, so nothing may ever ask for their sort, and reading
// the placeholder's value is a developer error. Showing it for debugging is safe.
class RestrictedDeclSort {
 public:
  RestrictedDeclSort(RestrictedDecl sort) : sort_(std::move(sort)) {}  // implicit: a sort is a sort slot
  static RestrictedDeclSort functionIOPlaceholder() { return RestrictedDeclSort(); }

  bool isPlaceholder() const { return !sort_.has_value(); }
  // The sort; developer error "function IO constraints should never fail" for the placeholder.
  const RestrictedDecl& value() const;

 private:
  RestrictedDeclSort() = default;
  std::optional<RestrictedDecl> sort_;
};

// The sort's debug form, or "NoRestrictedDeclSort" for the placeholder.
std::string showRestrictedDeclSort(const RestrictedDeclSort& s, int prec = 0);

// `FreeEnv` is the checker's declaration environment (the declarations as evaluated values).
template <Vocabulary B, class FreeEnv>
struct TypeRestrictionOrigin {
  FreeEnv freeEnv;
  std::pair<Identifier, Provenance> restrictedDeclProv;
  RestrictedDeclSort restrictedDeclSort;
  Expr<B> restrictedDeclType;
};

// The instance-constraint origin carrying a `TypeRestrictionOrigin`.
template <Vocabulary B, class FreeEnv>
struct InstanceTypeRestrictionOrigin {
  TypeRestrictionOrigin<B, FreeEnv> origin;
};

// "TypeRestrictionOrigin {freeEnv = ..., restrictedDeclProv = (id,), restrictedDeclSort = ...,
// restrictedDeclType = ...}", the environment shown by `showFreeEnv`.
template <Vocabulary B, class FreeEnv, class ShowFreeEnv>
std::string showTypeRestrictionOrigin(const TypeRestrictionOrigin<B, FreeEnv>& o, ShowFreeEnv&& showFreeEnv,
                                      int prec = 0) {
  std::string out = "TypeRestrictionOrigin {freeEnv = " + showFreeEnv(o.freeEnv) + ", restrictedDeclProv = (" +
                    syntax::showIdentifier(o.restrictedDeclProv.first) + "," +
                    syntax::showProvenance(o.restrictedDeclProv.second) +
                    "), restrictedDeclSort = " + showRestrictedDeclSort(o.restrictedDeclSort) +
                    ", restrictedDeclType = " + showExpr(o.restrictedDeclType) + "}";
  return prec >= 11 ? "(" + out + ")" : out;
}

}  // namespace quorlan
