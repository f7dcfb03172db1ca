#pragma once
// The errors raised for a property that cannot be compiled to queries because its quantifiers
// alternate or one of its constraints is not linear. The elimination notices the problem deep
// inside the property and raises a placeholder; the driver replaces it by the error built here.
// For now the error names the kind of problem and the property; it does not yet point at the
// quantifiers or the operation responsible.

#include "Compile/Error.hpp"
#include "Data/Code/Expr.hpp"
#include "Syntax/Builtin.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// The program is the whole program that was compiled (standard library included); the site is the
// property's declaration.
CompileError diagnoseNonLinearity(Logger& logger, QueryFormatID format, const syntax::GenericProg<Expr<Builtin>>& program,
                                  const DeclarationSite& property);
CompileError diagnoseAlternatingQuantifiers(Logger& logger, QueryFormatID format,
                                            const syntax::GenericProg<Expr<Builtin>>& program,
                                            const DeclarationSite& property);

// The placeholders the elimination raises. Only their kind is ever read.
[[noreturn]] void throwAlternatingQuantifiersPlaceholder(QueryFormatID format, const DeclarationSite& property);
[[noreturn]] void throwNonLinearityPlaceholder(QueryFormatID format, const DeclarationSite& property);

}  // namespace quorlan
