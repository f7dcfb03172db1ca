// GCC 12 takes the move of a constraint origin's variant (a name or a one-pointer expression handle)
// for a read of uninitialised memory once it has inlined it, and the release of a type
// restriction's shared origin, in a variant's reset, for a use after its free: false positives of
// its analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include "Compile/Type/Polarity/System.hpp"

#include <variant>

#include "Compile/Type/AuxiliaryIO.hpp"
#include "Compile/Type/AuxiliarySystemImpl.hpp"
#include "Compile/Type/Polarity/Instances.hpp"

namespace quorlan::typecheck {

namespace {

namespace s = syntax;
using P = PolarityBuiltin;

Expr<P> unquantifiedAt(const Provenance& p) { return Expr<P>::Builtin(p, P{Polarity{Unquantified{}}}); }

Expr<P> type0At(const Provenance& p) { return Expr<P>::Universe(p, UniverseLevel(0)); }

// Unit, indices and naturals never hold a quantifier; booleans and rationals may, so each
// occurrence becomes a fresh meta.
Expr<P> polarityBaseType(TypeChecker<P>& tc, const Provenance& p, const s::BuiltinType& t) {
  if (std::holds_alternative<s::BoolType>(t) || std::holds_alternative<s::RatType>(t))
    return freshMetaExpr<P>(tc, p, type0At(p), BoundCtx<Expr<P>>());
  return unquantifiedAt(p);
}

}  // namespace

Expr<P> convertToPolarityBuiltins(TypeChecker<P>& tc, const Expr<Builtin>& e) {
  return convertToAuxiliaryVocabulary<P>(tc, polarityBaseType, e);
}

// A network takes an unquantified input to an unquantified output; its type is returned as it is.
Expr<P> restrictDeclPolarityType(TypeChecker<P>& tc, const RestrictedDecl& sort,
                                 const std::pair<Identifier, Provenance>& decl, const Expr<P>& type) {
  return restrictAuxiliaryDeclType<P>(tc, sort, decl, type, unquantifiedAt, [&] {
    const Provenance& p = decl.second;
    ExprBinder<P> input{p, s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant, unquantifiedAt(p)};
    unifyForRestriction<P>(tc, RestrictedNetwork{}, decl, type, type, Expr<P>::Pi(p, input, unquantifiedAt(p)));
    return type;
  });
}

s::GenericDecl<Expr<P>> addPolarityInputOutputConstraints(TypeChecker<P>& tc, const s::GenericDecl<Expr<P>>& d) {
  return addFunctionAuxiliaryInputOutputConstraints<P>(
      tc, [](const s::FunctionPosition& pos) { return P{PolarityRelation{FunctionPolarity{pos}}}; }, d);
}

// Record fields are read like parameters: a field type the record itself leaves open is
// `Unquantified`.
void settlePolarityRecordFieldTypes(TypeChecker<P>& tc, const s::DefRecord<Expr<P>>& record) {
  settleAuxiliaryRecordFieldTypes<P>(tc, record, unquantifiedAt);
}

static_assert(HasTypeSystem<PolarityBuiltin>);
static_assert(SettlesRecordFieldTypes<PolarityBuiltin>);

template Expr<P> convertToAuxiliaryVocabulary<P>(TypeChecker<P>&, AuxiliaryBaseTypeRule<P>, const Expr<Builtin>&);
template void unifyForRestriction<P>(TypeChecker<P>&, const RestrictedDecl&, const std::pair<Identifier, Provenance>&,
                                     const Expr<P>&, const Expr<P>&, const Expr<P>&);
template Expr<P> restrictAuxiliaryDeclType<P>(TypeChecker<P>&, const RestrictedDecl&,
                                              const std::pair<Identifier, Provenance>&, const Expr<P>&,
                                              const std::function<Expr<P>(const Provenance&)>&,
                                              const std::function<Expr<P>()>&);
template void settleAuxiliaryRecordFieldTypes<P>(TypeChecker<P>&, const s::DefRecord<Expr<P>>&,
                                                  const std::function<Expr<P>(const Provenance&)>&);

}  // namespace quorlan::typecheck

namespace quorlan::polarity {

Expr<PolarityBuiltin> PolarityExpr(const Provenance& p, const Polarity& q) {
  return Expr<PolarityBuiltin>::Builtin(p, PolarityBuiltin{q});
}

std::optional<std::pair<Provenance, Polarity>> matchPolarityExpr(const Expr<PolarityBuiltin>& e) {
  const auto* b = e.asBuiltin();
  if (!b) return std::nullopt;
  const auto* q = std::get_if<Polarity>(&b->builtin);
  if (!q) return std::nullopt;
  return std::pair<Provenance, Polarity>{b->provenance, *q};
}

}  // namespace quorlan::polarity
