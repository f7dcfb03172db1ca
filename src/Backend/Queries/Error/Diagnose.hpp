#pragma once
// The errors raised for a property that cannot be compiled to queries because its quantifiers
// alternate or one of its constraints is not linear. The elimination notices the problem deep
// inside the property and raises a placeholder; the driver replaces it by the error built here,
// which re-checks the program under the polarity or the linearity type system and reads the
// property's type there: the proof of the problem, pointing at the quantifiers or the operation
// responsible.

#include <string>
#include <utility>
#include <variant>

#include "Compile/Error.hpp"
#include "Compile/ObjectFile.hpp"
#include "Data/Code/Expr.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// The program is the whole program that was compiled (standard library included); the site is the
// property's declaration. A re-check that fails, or a property type without the expected proof,
// becomes the error's explanation; a property missing from the re-checked program is the developer
// error "Could not find property ..."; preparation failures propagate.
CompileError diagnoseNonLinearity(Logger& logger, QueryFormatID format, const syntax::GenericProg<Expr<Builtin>>& program,
                                  const DeclarationSite& property);
CompileError diagnoseAlternatingQuantifiers(Logger& logger, QueryFormatID format,
                                            const syntax::GenericProg<Expr<Builtin>>& program,
                                            const DeclarationSite& property);

// The program prepared for the re-check of one property: the log's call depth set to 0 (and left
// there), the switch logged at `MinDetail`, then the preparation for an auxiliary re-check keeping
// the property (and what it uses) whether or not anything uses it.
TypedProg prepareForDiagnosis(Logger& logger, const TypedProg& program, const Identifier& property);

// The `DevError` "Could not find property 'M.p' in program after subtyping.", raised.
[[noreturn]] void propertyNotFoundAfterRecheck(const Identifier& property);

// The property's type under an auxiliary type system, or the re-check's failure. `recheck` takes the
// logger and the prepared program and returns the re-checked program or a `CompileError`.
template <Vocabulary B, class Recheck>
std::variant<CompileError, Expr<B>> diagnoseSpecIncompatiblility(Logger& logger, const TypedProg& program,
                                                                  const Identifier& property, Recheck&& recheck) {
  std::variant<syntax::GenericProg<Expr<B>>, CompileError> checked =
      recheck(logger, prepareForDiagnosis(logger, program, property));
  if (auto* failure = std::get_if<CompileError>(&checked)) return std::move(*failure);
  const Expr<B>* type = nullptr;
  for (const auto& decl : std::get<syntax::GenericProg<Expr<B>>>(checked)) {
    if (syntax::identifierOf(decl) != property) continue;
    if (type) propertyNotFoundAfterRecheck(property);
    type = &syntax::declType(decl);
  }
  if (!type) propertyNotFoundAfterRecheck(property);
  return *type;
}

// The placeholders the elimination raises. Only their kind is ever read.
[[noreturn]] void throwAlternatingQuantifiersPlaceholder(QueryFormatID format, const DeclarationSite& property);
[[noreturn]] void throwNonLinearityPlaceholder(QueryFormatID format, const DeclarationSite& property);

}  // namespace quorlan
