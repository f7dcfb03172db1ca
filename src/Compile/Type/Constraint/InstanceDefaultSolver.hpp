#pragma once
// The instance default solver: when solving is stuck, one stored instance constraint that does not
// touch the declaration's type signature is settled by its class's default instance.

#include <optional>
#include <vector>

#include "Compile/Type/Constraint/InstanceSolver.hpp"
#include "Compile/Type/Monad.hpp"

namespace quorlan::typecheck {

// The metas the value mentions, each solved one followed by the metas of its solution: an instance
// constraint whose solution meta is already solved in terms of the signature's metas is related
// to the signature even though its goal does not mention them.
template <Vocabulary B, class T>
MetaSet metasThroughSolutions(TypeChecker<B>& tc, const T& x) {
  MetaSet direct = metasIn(x);
  MetaSet out = direct;
  direct.forEach([&](MetaID m) { out = out | metasIn(substMetasAt(tc, Lv(0), Expr<B>::Meta(noProvenance, m))); });
  return out;
}

// The current declaration's type signature with the solved metas substituted, against which the
// constraints that may be defaulted are chosen; nothing when there is no declaration, or it is
// abstract or unused, or it has no signature: every constraint may then be defaulted.
template <Vocabulary B>
std::optional<Expr<B>> signatureForDefaults(TypeChecker<B>& tc) {
  // Only the signature is substituted: the body can be as large as the declaration, and this runs
  // at every default taken.
  const auto& current = tc.getTypeCheckerState().currentDecl;
  if (!current || current->second) return std::nullopt;
  const syntax::GenericDecl<Expr<B>>& decl = current->first;
  std::optional<Expr<B>> signature;
  if (const auto* f = std::get_if<syntax::DefFunction<Expr<B>>>(&decl)) signature = f->type;
  if (const auto* r = std::get_if<syntax::DefRecord<Expr<B>>>(&decl)) signature = r->type;
  if (!signature) return std::nullopt;
  return substMetasAt(tc, Lv(0), *signature);
}

// The items whose metas are unrelated to the metas of `signature` (`signatureForDefaults`; all of
// them without one), in their order.
template <Vocabulary B, class Item, class Printer>
std::vector<Item> getDefaultableConstraints(TypeChecker<B>& tc, const std::optional<Expr<B>>& signature,
                                            const std::vector<Item>& items, Printer&& print) {
  if (!signature) return items;
  // A signature without metas is related to none: every item may be defaulted.
  const bool closedSignature = metasIn(*signature).null();
  MetaSet linked = closedSignature ? MetaSet() : getMetasLinkedToMetasIn<B>(getActiveConstraints(tc), *signature);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("Metas transitively related to type-signature:") +
           platform::nest(2, platform::hardline() + prettyMetas(tc, linked));
  });
  std::vector<Item> kept;
  for (const auto& item : items)
    if (closedSignature || disjoint(metasThroughSolutions(tc, item.objectIn), linked)) kept.push_back(item);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    std::vector<Doc> docs;
    for (const auto& item : kept) docs.push_back(print(item));
    return platform::text("Suitable defaultable constraints:") + platform::hardline() +
           platform::indent(2, prettySetLike(docs)) + platform::hardline();
  });
  return kept;
}

// The items whose metas are unrelated to the metas of the current declaration's type signature
// (all of them when there is no declaration, or it is abstract or unused), in their order.
template <Vocabulary B, class Item, class Printer>
std::vector<Item> getDefaultableConstraints(TypeChecker<B>& tc, const std::vector<Item>& items, Printer&& print) {
  return getDefaultableConstraints<B>(tc, signatureForDefaults(tc), items, std::forward<Printer>(print));
}

// The first stored instance constraint that may be defaulted and whose class has a default is
// removed and committed with that default; false when there is none.
//
// When every stored constraint may be defaulted (and the detailed log, which lists them, is off),
// the first one whose class has a default is looked up in the list where it stands: copying the
// whole list at every default taken made n defaults cost n^2 copies.
template <Vocabulary B>
bool addNewInstanceConstraintUsingDefaults(TypeChecker<B>& tc) {
  auto verbose = [](const WithCtx<B, Resolve<B>>& c) {
    const Resolve<B>& r = c.objectIn;
    return prettyConstraint(
        c.contextOf, instanceGoalLayout(quorlan::pretty(r.instanceSolution),
                                        prettyVerbose(quote<B>(noProvenance, contextDBLevel(c.contextOf),
                                                               goalExpr(r.instanceGoal)))));
  };
  const InstanceDatabase<B>& db = tc.getInstanceCandidates();
  auto defaultOf = [&](const WithCtx<B, Resolve<B>>& c) -> const InstanceCandidate<B>* {
    auto found = db.defaultInstances.find(c.objectIn.instanceGoal.goalHead);
    return found == db.defaultInstances.end() ? nullptr : &found->second;
  };
  std::optional<WithCtx<B, Resolve<B>>> chosen;
  const std::optional<Expr<B>> signature = signatureForDefaults(tc);
  const bool everyOne =
      !shouldLog(tc.logger(), LoggingLevel::MaxDetail) && (!signature || metasIn(*signature).null());
  if (everyOne) {
    chosen = tc.getTypeCheckerState().instanceConstraints.findFirst(
        [&](const WithCtx<B, Resolve<B>>& c) { return defaultOf(c) != nullptr; });
  } else {
    for (const auto& c : getDefaultableConstraints<B>(tc, signature, getActiveInstanceConstraints(tc), verbose)) {
      if (defaultOf(c)) {
        chosen = c;
        break;
      }
    }
  }
  if (!chosen) {
    logDebug(tc.logger(), LoggingLevel::MaxDetail, platform::text("No default solution found"));
    return false;
  }
  const WithCtx<B, Resolve<B>>& c = *chosen;
  const InstanceCandidate<B>& candidate = *defaultOf(c);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("using default ") + verbose(c) + platform::text(" ~ ") +
           prettyVerbose(candidate.candidateExpr);
  });
  removeInstanceConstraint<B>(tc, c.contextOf.constraintID);
  const Resolve<B>& r = c.objectIn;
  acceptCandidate(tc, r.instanceOrigin, r.instanceSolution, c.contextOf, r.instanceGoal,
                  WithContext(candidate, c.contextOf.boundContext));
  return true;
}

}  // namespace quorlan::typecheck
