// GCC 12 takes the move of a constraint origin's variant (a name or a one-pointer expression handle)
// for a read of uninitialised memory once it has inlined it, and the release of a type
// restriction's shared origin, in a variant's reset, for a use after its free: false positives of
// its analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include "Compile/Type/Linearity/System.hpp"

#include <variant>

#include "Compile/Type/AuxiliaryIO.hpp"
#include "Compile/Type/AuxiliarySystemImpl.hpp"
#include "Compile/Type/Linearity/Instances.hpp"
#include "Data/Builtin/Linearity/Builders.hpp"

namespace quorlan::typecheck {

namespace {

namespace s = syntax;
using L = LinearityBuiltin;
using linearity::Constant;
using linearity::Linear;
using linearity::Linearity;

// Besides serving unit directly, this is handed as a callback to the shared restriction and record
// settling code, which supplies the provenance each `Constant` is built at.
Expr<L> constantAt(const Provenance& p) { return Expr<L>::Builtin(p, L(Linearity{Constant{}})); }

// The type given to each meta made in this file: a linearity is itself a type here, so its metas
// live in universe level 0.
Expr<L> type0At(const Provenance& p) { return Expr<L>::Universe(p, UniverseLevel(0)); }

// Unit is constant; every other base type may be anything, so it becomes a fresh meta.
Expr<L> linearityBaseType(TypeChecker<L>& tc, const Provenance& p, const s::BuiltinType& t) {
  if (std::holds_alternative<s::UnitType>(t)) return constantAt(p);
  // Each occurrence gets its own meta, so two uses of one base type can end up with different
  // linearities.
  return freshMetaExpr<L>(tc, p, type0At(p), BoundCtx<Expr<L>>());
}

// {{MaxLinearity L m1 m2}} -> m1 -> m2 after unifying the declared type with m1 -> m2, L being
// `Linear` with the network's output provenance.
Expr<L> restrictNetwork(TypeChecker<L>& tc, const std::pair<Identifier, Provenance>& decl, const Expr<L>& type) {
  const Provenance& p = decl.second;
  // m1 and m2 appear both in the unification below and in the returned type, so whatever is solved
  // for them from the declared type also reaches the result.
  Expr<L> m1 = freshMetaExpr<L>(tc, p, type0At(p), BoundCtx<Expr<L>>());
  Expr<L> m2 = freshMetaExpr<L>(tc, p, type0At(p), BoundCtx<Expr<L>>());
  auto explicitBinder = [&](const Expr<L>& t) {
    return ExprBinder<L>{p, s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant, t};
  };
  // The declared type is matched against the bare arrow; the relation is put only on the returned
  // type.
  unifyForRestriction<L>(tc, RestrictedNetwork{}, decl, type, type, Expr<L>::Pi(p, explicitBinder(m1), m2));
  logDebug(tc.logger(), LoggingLevel::MaxDetail, platform::text("Appending `MaxLinearity` constraint to network type"));
  Expr<L> output = Expr<L>::Builtin(p, L(Linearity{Linear{linearity::networkOutputProof(p, decl.first.name)}}));
  auto arg = [&p](const Expr<L>& e) { return ExprArg<L>{p, s::Explicit, s::Relevant, e}; };
  // Argument order matters: the network's `Linear` first, then the arrow's domain m1, then its
  // codomain m2.
  Expr<L> relation = Expr<L>::UnsafeApp(Expr<L>::Builtin(p, L(linearity::LinearityRelation{linearity::MaxLinearity{}})),
                                        {arg(output), arg(m1), arg(m2)});
  // An instance binder, so the relation is raised as a constraint for the solver where the network
  // is used, not passed as an explicit argument.
  ExprBinder<L> relationBinder{p, s::mkDefaultBinderDisplayForm(std::nullopt), s::Instance(true), s::Irrelevant,
                               relation};
  // m1 and m2 were made in an empty bound context and so mention no bound variable; they can sit
  // under both binders unadjusted.
  return Expr<L>::Pi(p, relationBinder, Expr<L>::Pi(p, explicitBinder(m1), m2));
}

}  // namespace

Expr<L> convertToLinearityBuiltins(TypeChecker<L>& tc, const Expr<Builtin>& e) {
  return convertToAuxiliaryVocabulary<L>(tc, linearityBaseType, e);
}

Expr<L> restrictLinearityDeclType(TypeChecker<L>& tc, const RestrictedDecl& sort,
                                  const std::pair<Identifier, Provenance>& decl, const Expr<L>& type) {
  // The network case is passed as a closure, so its metas and unification come into being only if
  // the shared code calls it. It captures by reference and must not outlive this call.
  return restrictAuxiliaryDeclType<L>(tc, sort, decl, type, constantAt, [&] { return restrictNetwork(tc, decl, type); });
}

void settleLinearityRecordFieldTypes(TypeChecker<L>& tc, const s::DefRecord<Expr<L>>& record) {
  settleAuxiliaryRecordFieldTypes<L>(tc, record, constantAt);
}

s::GenericDecl<Expr<L>> addLinearityInputOutputConstraints(TypeChecker<L>& tc, const s::GenericDecl<Expr<L>>& d) {
  // The callback wraps the given function position in the relation, so the position stays with the
  // constraint made from it.
  return addFunctionAuxiliaryInputOutputConstraints<L>(
      tc, [](const s::FunctionPosition& pos) { return L(linearity::LinearityRelation{linearity::FunctionLinearity{pos}}); },
      d);
}

// These fail the build here if the `TypeSystem` specialisation stops providing what the checker
// requires.
static_assert(HasTypeSystem<LinearityBuiltin>);
static_assert(SettlesRecordFieldTypes<LinearityBuiltin>);

// Explicit instantiations for this vocabulary; their signatures must change together with those of
// the shared templates.
template Expr<L> convertToAuxiliaryVocabulary<L>(TypeChecker<L>&, AuxiliaryBaseTypeRule<L>, const Expr<Builtin>&);
template void unifyForRestriction<L>(TypeChecker<L>&, const RestrictedDecl&, const std::pair<Identifier, Provenance>&,
                                     const Expr<L>&, const Expr<L>&, const Expr<L>&);
template void settleAuxiliaryRecordFieldTypes<L>(TypeChecker<L>&, const s::DefRecord<Expr<L>>&,
                                                  const std::function<Expr<L>(const Provenance&)>&);
template Expr<L> restrictAuxiliaryDeclType<L>(TypeChecker<L>&, const RestrictedDecl&,
                                              const std::pair<Identifier, Provenance>&, const Expr<L>&,
                                              const std::function<Expr<L>(const Provenance&)>&,
                                              const std::function<Expr<L>()>&);

}  // namespace quorlan::typecheck

namespace quorlan::linearity {

Expr<LinearityBuiltin> LinearityExpr(const Provenance& p, const Linearity& l) {
  return Expr<LinearityBuiltin>::Builtin(p, LinearityBuiltin(l));
}

std::optional<std::pair<Provenance, Linearity>> matchLinearityExpr(const Expr<LinearityBuiltin>& e) {
  const auto* b = e.asBuiltin();
  if (!b) return std::nullopt;
  // A builtin can also hold a relation: `MaxLinearity` passes the first test but gives nothing
  // here, while `Constant` at p gives the pair of p and `Constant`.
  const auto* l = std::get_if<Linearity>(&b->builtin.value);
  if (!l) return std::nullopt;
  return std::pair<Provenance, Linearity>{b->provenance, *l};
}

}  // namespace quorlan::linearity
