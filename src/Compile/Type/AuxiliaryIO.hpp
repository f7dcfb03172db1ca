#pragma once
// Auxiliary input/output constraints along function types, for the type systems that re-check a
// program with a vocabulary of their own (linearity, polarity). Every explicit parameter type and
// the result type of a function declaration is replaced by a fresh meta, and one auxiliary
// instance constraint per replaced type ties the new meta to the old type through a relation
// builtin that the type system supplies for each position.
//
// The checker is anything that offers what this walk calls (`AuxiliaryIOChecker`):
//   Logger& logger();
//   FreeEnv getFreeEnv();
//   Expr<B> freshMetaExpr(const Provenance&, const Expr<B>& type, const BoundCtx<Expr<B>>&);
//   void createFreshInstanceConstraint(bool auxiliary, const BoundCtx<Expr<B>>&, const Provenance&,
//                                      const InstanceTypeRestrictionOrigin<B, FreeEnv>&, Relevance,
//                                      const Expr<B>& goal);
// (the last may return anything; the result is not used). Failures of meta or constraint creation
// propagate unchanged. A checker that also offers its declaration context (`getFreeCtx()`) has
// the parameters and results whose type is a record left as they are, with no constraint: a
// record type is not a value of the type system's vocabulary, so no relation could be decided on
// it.

#include <concepts>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Compile/Type/RestrictionOrigin.hpp"
#include "Data/BoundCtx.hpp"
#include "Data/Code/Expr.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Enums.hpp"

namespace quorlan {

template <class C>
using CheckerFreeEnv = std::decay_t<decltype(std::declval<C&>().getFreeEnv())>;

template <class C, class B>
concept AuxiliaryIOChecker =
    Vocabulary<B> && requires(C& c, const Provenance& p, const Expr<B>& t, const BoundCtx<Expr<B>>& ctx,
                              const InstanceTypeRestrictionOrigin<B, CheckerFreeEnv<C>>& origin) {
      { c.logger() } -> std::same_as<Logger&>;
      c.getFreeEnv();
      { c.freshMetaExpr(p, t, ctx) } -> std::same_as<Expr<B>>;
      c.createFreshInstanceConstraint(true, ctx, p, origin, Relevance::Irrelevant, t);
    };

// The auxiliary meta created for each unsolved meta met as a parameter type during one walk.
template <Vocabulary B>
using AuxiliaryMetaMap = std::map<MetaID, Expr<B>>;

namespace detail {

// Whether `t` names a record declared in the checker's declaration context.
template <Vocabulary B, class C>
bool isRecordType(C& checker, const Expr<B>& t) {
  if constexpr (requires { checker.getFreeCtx().find(std::declval<const Identifier&>()); }) {
    const auto* v = t.asFreeVar();
    if (!v) return false;
    const auto* entry = checker.getFreeCtx().find(v->identifier);
    return entry && std::holds_alternative<syntax::DefRecord<Expr<B>>>(entry->decl);
  } else {
    return false;
  }
}

// The auxiliary meta for type `t` at position `pos`, with its constraint added; a record type
// unchanged, with none.
template <Vocabulary B, class C, class Relation>
  requires AuxiliaryIOChecker<C, B>
Expr<B> insertAuxiliaryConstraint(C& checker, Relation& relation, const std::pair<Identifier, Provenance>& decl,
                                  const syntax::FunctionPosition& pos, const Expr<B>& t, AuxiliaryMetaMap<B>& metas) {
  if (isRecordType<B>(checker, t)) return t;
  auto fresh = [&] {
    Provenance p = provenanceOf(t);
    return checker.freshMetaExpr(p, Expr<B>::Universe(p, UniverseLevel(0)), BoundCtx<Expr<B>>{});
  };
  std::optional<Expr<B>> aux;
  if (const auto* m = t.asMeta(); m && m->arity == 0) {
    auto found = metas.find(m->meta);
    if (found != metas.end()) {
      aux = found->second;
    } else {
      aux = fresh();
      metas.emplace(m->meta, *aux);
    }
  } else {
    aux = fresh();
  }

  auto env = checker.getFreeEnv();
  const Provenance& declProv = decl.second;
  bool isInput = std::holds_alternative<syntax::FunctionInput>(pos);
  Expr<B> goal = App(Expr<B>::Builtin(declProv, relation(pos)),
                     std::vector<ExprArg<B>>{syntax::explicitArg(isInput ? *aux : t),
                                             syntax::explicitArg(isInput ? t : *aux)});
  InstanceTypeRestrictionOrigin<B, CheckerFreeEnv<C>> origin{TypeRestrictionOrigin<B, CheckerFreeEnv<C>>{
      std::move(env), decl, RestrictedDeclSort::functionIOPlaceholder(), t}};
  checker.createFreshInstanceConstraint(true, BoundCtx<Expr<B>>{}, declProv, origin, Relevance::Irrelevant, goal);
  return *aux;
}

}  // namespace detail

// The new type of the declaration `decl`: from `position` on, each explicit parameter's type and
// the result type replaced by an auxiliary meta, with the constraints added in parameter order and
// the output's last. Implicit and instance parameters keep their types and do not count. The map is
// emptied before the output, so the result never shares a parameter's auxiliary meta.
template <Vocabulary B, class C, class Relation>
  requires AuxiliaryIOChecker<C, B>
Expr<B> decomposePiType(C& checker, Relation&& relation, const std::pair<Identifier, Provenance>& decl,
                        std::int64_t position, const Expr<B>& type, AuxiliaryMetaMap<B>& metas) {
  const syntax::Name& name = decl.first.name;
  std::vector<const node::Pi<B>*> pis;
  std::vector<std::optional<Expr<B>>> newTypes;
  const Expr<B>* t = &type;
  while (const auto* pi = t->asPi()) {
    if (syntax::isExplicit(pi->binder.visibility)) {
      newTypes.push_back(detail::insertAuxiliaryConstraint<B>(checker, relation, decl,
                                                              syntax::FunctionInput{name, position}, pi->binder.type,
                                                              metas));
      ++position;
    } else {
      newTypes.push_back(std::nullopt);
    }
    pis.push_back(pi);
    t = &pi->result;
  }
  metas.clear();
  Expr<B> result = detail::insertAuxiliaryConstraint<B>(checker, relation, decl, syntax::FunctionOutput{name}, *t, metas);
  for (std::size_t i = pis.size(); i-- > 0;) {
    ExprBinder<B> binder = pis[i]->binder;
    if (newTypes[i]) binder.type = *newTypes[i];
    result = Expr<B>::Pi(pis[i]->provenance, std::move(binder), std::move(result));
  }
  return result;
}

// A function declaration whose type is not a type synonym gets its new type (every other field
// kept), logged as the compiler pass "insertion of input/output constraints" at `MaxDetail`. Every
// other declaration comes back unchanged, with nothing logged.
template <Vocabulary B, class C, class Relation>
  requires AuxiliaryIOChecker<C, B>
syntax::GenericDecl<Expr<B>> addFunctionAuxiliaryInputOutputConstraints(C& checker, Relation&& relation,
                                                                      const syntax::GenericDecl<Expr<B>>& decl) {
  const auto* f = std::get_if<syntax::DefFunction<Expr<B>>>(&decl);
  if (!f || isTypeSynonym(f->type)) return decl;
  return logCompilerPass(checker.logger(), LoggingLevel::MaxDetail,
                         platform::text("insertion of input/output constraints"), [&] {
                           AuxiliaryMetaMap<B> metas;
                           Expr<B> newType = decomposePiType<B>(checker, relation,
                                                                std::pair<Identifier, Provenance>{f->identifier, f->provenance},
                                                                0, f->type, metas);
                           syntax::DefFunction<Expr<B>> out = *f;
                           out.type = std::move(newType);
                           return syntax::GenericDecl<Expr<B>>{std::move(out)};
                         });
}

}  // namespace quorlan
