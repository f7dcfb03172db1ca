#include "Backend/Queries/Error/Diagnose.hpp"

namespace quorlan {

CompileError diagnoseNonLinearity(Logger&, QueryFormatID format, const syntax::GenericProg<Expr<Builtin>>&,
                                  const DeclarationSite& property) {
  return errors::UnsupportedNonLinearConstraint{format, property, errors::NotYetDiagnosed{}};
}

CompileError diagnoseAlternatingQuantifiers(Logger&, QueryFormatID format, const syntax::GenericProg<Expr<Builtin>>&,
                                            const DeclarationSite& property) {
  return errors::UnsupportedAlternatingQuantifiers{format, property, errors::NotYetDiagnosed{}};
}

void throwAlternatingQuantifiersPlaceholder(QueryFormatID format, const DeclarationSite& property) {
  throw CompileError(errors::UnsupportedAlternatingQuantifiers{format, property, errors::Placeholder{}});
}

void throwNonLinearityPlaceholder(QueryFormatID format, const DeclarationSite& property) {
  throw CompileError(errors::UnsupportedNonLinearConstraint{format, property, errors::Placeholder{}});
}

}  // namespace quorlan
