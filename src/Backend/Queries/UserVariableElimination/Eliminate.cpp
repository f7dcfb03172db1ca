#include "Backend/Queries/UserVariableElimination/Eliminate.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Queries/Error/Diagnose.hpp"
#include "Backend/Queries/PostProcessing/PostProcessing.hpp"
#include "Backend/Queries/Unblock/Unblock.hpp"
#include "Backend/Queries/UserVariableElimination/EliminateExists.hpp"
#include "Backend/Queries/UserVariableElimination/Leftovers.hpp"
#include "Compile/LiftIf.hpp"
#include "Compile/LowerNot.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Variable.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace {

using platform::Doc;
using platform::text;

Doc friendlyIn(const NamedBoundCtx& names, const StdValue& v) { return prettyWith(PrintMode::Friendly, v, names); }

StdValue unblockIn(const ElimContext& c, const QuerySetState* state, const StdValue& v) {
  unblock::UnblockEnv env{c.logger, c.freeEnv,
                          [state] { return state ? getNamedBoundCtx(state->ctx) : NamedBoundCtx(); }};
  return unblock::unblockBoolExpr(env, v);
}

template <class Connective>
struct ConnectiveBuiltin;
template <>
struct ConnectiveBuiltin<VAnd> {
  using type = syntax::And;
};
template <>
struct ConnectiveBuiltin<VOr> {
  using type = syntax::Or;
};

// Whether the value applies the connective's builtin. Each boolean form is read from one builtin
// of its own, so no other value is viewed as the connective.
template <class Connective>
bool appliesConnective(const StdValue& value) {
  const auto* app = value.asVBuiltin();
  if (!app) return false;
  const auto* function = std::get_if<syntax::BuiltinFunction>(&app->builtin);
  return function && std::holds_alternative<typename ConnectiveBuiltin<Connective>::type>(*function);
}

// The operands of a tree of one connective (`VAnd` or `VOr`), left to right, found with an
// explicit stack: chains from quantifiers over indices or long element-wise comparisons are
// thousands of levels deep. Only the connective's nodes are looked at; the operands are read later.
// They are pointed to where they lie in the tree, which `value` keeps alive.
template <class Connective>
std::vector<const StdValue*> operandsOf(const StdValue& value) {
  std::vector<const StdValue*> leaves;
  std::vector<const StdValue*> pending{&value};
  while (!pending.empty()) {
    const StdValue* v = pending.back();
    pending.pop_back();
    if (!appliesConnective<Connective>(*v)) {
      leaves.push_back(v);
      continue;
    }
    // The connective's dimensions, then its two operands, read in place as the view reads them.
    const StdSpine& spine = v->asVBuiltin()->spine;
    if (spine.size() == 3) {
      pending.push_back(&spine[2].expr);
      pending.push_back(&spine[1].expr);
    } else {
      leaves.push_back(v);
    }
  }
  return leaves;
}

MaybeTrivialPartitions conjoin(const MaybeTrivialPartitions& a, const MaybeTrivialPartitions& b) {
  return andMaybePartitions(a, b);
}

// The operands compiled in order, then combined from the last one: each is put in front of the
// combination of those after it, which keeps their order and costs O(1) per operand, where
// extending a growing combination on the right would copy it each time.
template <class T, class Compile, class Combine>
T combineFromTheRight(const std::vector<const StdValue*>& operands, Compile&& compile, Combine&& combine) {
  std::vector<T> compiled;
  compiled.reserve(operands.size());
  for (const StdValue* operand : operands) compiled.push_back(compile(*operand));
  T all = std::move(compiled.back());
  for (std::size_t i = compiled.size() - 1; i-- > 0;) all = combine(compiled[i], all);
  return all;
}

// An operand of a conjunction compiled: a comparison that compiled to one assertion is kept as
// that atom (the partition of it alone, without steps, is built only if needed); anything else as
// its partitions.
struct CompiledOperand {
  std::optional<AssertionExpr> atom;
  MaybeTrivialPartitions partitions = Trivial<Partitions>(true);
};

MaybeTrivialPartitions partitionsOf(CompiledOperand& operand) {
  if (operand.atom) return NonTrivial(Partitions{{CompilationTrace(), std::move(*operand.atom)}});
  return std::move(operand.partitions);
}

// The conjunction of compiled operands in their order, combined from the last one as
// `combineFromTheRight` does. An operand of one partition without steps (a compiled comparison)
// joins a combination of one partition in place: the trace stays, and the operand's expression is
// put in front of the combination's, as the general conjunction does.
MaybeTrivialPartitions conjoinAll(std::vector<CompiledOperand> compiled) {
  MaybeTrivialPartitions all = partitionsOf(compiled.back());
  for (std::size_t i = compiled.size() - 1; i-- > 0;) {
    CompiledOperand& operand = compiled[i];
    if (operand.atom && !all.isTrivial() && all.payload().size() == 1) {
      // A run of atoms (comparisons) joined one after the other: each goes in front of the members
      // of the conjunction so far, which is made once for the run instead of once per atom.
      Partitions rest = std::move(all).takePayload();
      AssertionExpr& expr = rest.begin()->second;
      NonEmpty<AssertionExpr> members = expr.kind() == AssertionExpr::Kind::Conjunct
                                            ? expr.conjuncts().unConjunctAll.cons(std::move(*operand.atom))
                                            : NonEmpty<AssertionExpr>::singleton(expr).cons(std::move(*operand.atom));
      while (i > 0 && compiled[i - 1].atom) {
        --i;
        members = members.cons(std::move(*compiled[i].atom));
      }
      expr = Conjunct(ConjunctAll<AssertionExpr>{std::move(members)});
      all = NonTrivial(std::move(rest));
      continue;
    }
    const AssertionExpr* alone = nullptr;
    if (operand.atom) {
      alone = &*operand.atom;
    } else if (!operand.partitions.isTrivial() && operand.partitions.payload().size() == 1 &&
               operand.partitions.payload().begin()->first.empty()) {
      alone = &operand.partitions.payload().begin()->second;
    }
    if (alone && !all.isTrivial() && all.payload().size() == 1) {
      Partitions rest = std::move(all).takePayload();
      AssertionExpr& expr = rest.begin()->second;
      expr = andBoolExpr(*alone, expr);
      all = NonTrivial(std::move(rest));
    } else {
      all = conjoin(partitionsOf(operand), all);
    }
  }
  return all;
}

MaybeTrivialPartitions dispatchBody(const ElimContext& c, QuerySetState& state, const StdValue& value,
                                    std::optional<AssertionExpr>* atom = nullptr);

// The comparison of rational tensors that the value applies, or nothing for any other value.
std::optional<syntax::ComparisonOp> ratComparison(const StdValue& value) {
  const auto* app = value.asVBuiltin();
  if (!app) return std::nullopt;
  if (const auto* f = std::get_if<syntax::BuiltinFunction>(&app->builtin)) {
    if (const auto* m = std::get_if<syntax::CompareRatTensorPointwise>(f)) return m->op;
  } else if (const auto* d = std::get_if<syntax::DerivedFunction>(&app->builtin)) {
    if (const auto* m = std::get_if<syntax::CompareRatTensorReduced>(d)) return m->op;
  }
  return std::nullopt;
}

// The usual operand of an image's conjunction, an element bound, compiled to its relation from the
// value's own spine (its dimensions and two operands) without a view of it: the atom that the
// general dispatch and `compileComparison` give it when nothing is logged.
std::optional<AssertionExpr> elementBoundAtom(const ElimContext& c, const QuerySetState& state, const StdValue& value) {
  const std::optional<syntax::ComparisonOp> op = ratComparison(value);
  if (!op) return std::nullopt;
  const StdSpine& spine = value.asVBuiltin()->spine;
  if (spine.size() != 3) return std::nullopt;
  std::optional<TensorAssertion> relation = elementReadRelation(c, state, *op, spine[0], spine[1].expr, spine[2].expr);
  if (!relation) return std::nullopt;
  return Query(std::move(*relation));
}

// `compileBody` for an operand of a conjunction: a comparison that compiles to one assertion
// leaves it in `atom`, and the partitions returned are then not used.
MaybeTrivialPartitions compileOperand(const ElimContext& c, QuerySetState& state, const StdValue& value,
                                      std::optional<AssertionExpr>& atom) {
  if (!shouldLog(c.logger, LoggingLevel::MaxDetail)) {
    if (std::optional<AssertionExpr> bound = elementBoundAtom(c, state, value)) {
      atom = std::move(bound);
      return Trivial<Partitions>(true);
    }
  }
  logDebugM(c.logger, LoggingLevel::MaxDetail,
            [&] { return text("elim-enter ") + friendlyIn(getNamedBoundCtx(state.ctx), value); });
  c.logger.incrCallDepth();
  MaybeTrivialPartitions result = dispatchBody(c, state, value, &atom);
  c.logger.decrCallDepth();
  logDebugM(c.logger, LoggingLevel::MaxDetail, [] { return text("elim-exit"); });
  return result;
}

// The disjunction of compiled operands in their order. The alternatives of one trace are joined in
// place, from the last operand, so that each join puts one expression in front of the others.
MaybeTrivialPartitions disjoinAll(const std::vector<MaybeTrivialPartitions>& parts) {
  bool decidedTrue = false;
  bool any = false;
  Partitions all;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part->isTrivial()) {
      decidedTrue = decidedTrue || part->trivialValue();
      continue;
    }
    any = true;
    for (const auto& [trace, expr] : part->payload()) {
      auto [it, inserted] = all.try_emplace(trace, expr);
      if (!inserted) it->second = orBoolExpr(expr, it->second);
    }
  }
  if (decidedTrue) return Trivial<Partitions>(true);
  if (!any) return Trivial<Partitions>(false);
  return NonTrivial(std::move(all));
}

// The equalities written while `action` runs, taken out of the state.
template <class Action>
std::pair<MaybeTrivialPartitions, std::vector<StdValue>> collectingEqualities(QuerySetState& state, Action&& action) {
  std::vector<StdValue> outer = std::exchange(state.networkEqualities, {});
  MaybeTrivialPartitions result = action();
  std::vector<StdValue> written = std::exchange(state.networkEqualities, std::move(outer));
  return {std::move(result), std::move(written)};
}

// The input equalities of network applications, compiled round after round: compiling the
// equalities of one round may apply further networks (a network applied to another's output),
// whose equalities form the next round.
MaybeTrivialPartitions compileNetworkEqualities(const ElimContext& c, QuerySetState& state, std::vector<StdValue> equalities) {
  MaybeTrivialPartitions all = Trivial<Partitions>(true);
  bool first = true;
  while (first || !equalities.empty()) {
    first = false;
    logDebugM(c.logger, LoggingLevel::MaxDetail, [&] {
      Doc out = platform::hardline() + text("Network equalities generated:");
      NamedBoundCtx names = getNamedBoundCtx(state.ctx);
      for (const StdValue& e : equalities) out = out + platform::hardline() + text("  ") + friendlyIn(names, e);
      return out;
    });
    auto [round, next] = collectingEqualities(state, [&] {
      MaybeTrivialPartitions r = Trivial<Partitions>(true);
      for (const StdValue& e : equalities) r = conjoin(r, compileBody(c, state, e));
      return r;
    });
    all = conjoin(all, round);
    equalities = std::move(next);
  }
  return all;
}

MaybeTrivialPartitions eliminateQuantified(const ElimContext& c, QuerySetState& state, const ValueBinder<Builtin>& binder,
                                           const Closure<Builtin>& closure) {
  const std::string name = getBinderName(binder);  // a binder without a name stops here
  return logCompilerPass(c.logger, LoggingLevel::MidDetail,
                         text("elimination of quantified variable '") + text(name) + text("'"), [&] {
    NamedBoundCtx names = getNamedBoundCtx(state.ctx);
    std::vector<std::optional<syntax::Name>> inUse(names.begin(), names.end());
    const DeclarationSite& site = c.metaData.propertyProvenance;
    std::pair<syntax::Name, StdValue> created = createUserVar(site, inUse, binder);
    const StdValue& dimsValue = created.second;
    std::optional<std::vector<std::int64_t>> dims = getDims<StdValue>(dimsValue);
    if (!dims) {
      throw CompileError(errors::VariableSizeTensorQuantification{
          site, names, std::make_shared<const Binder<StdValue>>(binder), std::make_shared<const StdValue>(dimsValue)});
    }
    std::pair<TensorVariable, GlobalCtx> added = addUserVarToGlobalContext(created.first, *dims, state.ctx);
    const TensorVariable variable = added.first;
    state.ctx = std::move(added.second);
    StdValue body = evalClosure<Builtin>(c.logger, c.freeEnv, closure, stripBinderType(binder),
                                         StdValue::VBoundVar(toLv(variable)));
    auto [partitions, equalities] = collectingEqualities(state, [&] { return compileBody(c, state, body); });
    MaybeTrivialPartitions withEqualities = conjoin(partitions, compileNetworkEqualities(c, state, std::move(equalities)));
    MaybeTrivialPartitions solved = solveExists(EliminationEnv{c.logger, state.ctx, c.metaData}, withEqualities, variable);
    SetLeftovers::keep(std::move(body));
    SetLeftovers::keep(std::move(partitions));
    SetLeftovers::keep(std::move(withEqualities));
    return solved;
  });
}

MaybeTrivialPartitions dispatchBody(const ElimContext& c, QuerySetState& state, const StdValue& value,
                                    std::optional<AssertionExpr>* atom) {
  BoolValue view = toBoolValue(value);
  auto again = [&](const StdValue& v) { return compileBody(c, state, v); };
  if (auto* lit = std::get_if<VBoolLiteral>(&view)) return Trivial<Partitions>(lit->value);
  if (auto* n = std::get_if<VNot>(&view)) {
    const Lv depth(static_cast<std::int64_t>(state.ctx.globalBoundVarCtx.size()));
    return again(lowerNot(c.logger, depth, [&](const StdValue& v) { return unblockIn(c, &state, v); }, n->args));
  }
  if (std::holds_alternative<VAnd>(view)) {
    const std::vector<const StdValue*> operands = operandsOf<VAnd>(value);
    std::vector<CompiledOperand> compiled(operands.size());
    for (std::size_t i = 0; i < operands.size(); ++i) {
      compiled[i].partitions = compileOperand(c, state, *operands[i], compiled[i].atom);
    }
    return conjoinAll(std::move(compiled));
  }
  if (std::holds_alternative<VOr>(view)) {
    std::vector<MaybeTrivialPartitions> disjuncts;
    for (const StdValue* disjunct : operandsOf<VOr>(value)) disjuncts.push_back(again(*disjunct));
    return disjoinAll(disjuncts);
  }
  auto comparison = [&](syntax::ComparisonOp op, const TensorOp2Args<StdValue>& args) -> MaybeTrivialPartitions {
    CompiledComparison r = compileComparison(c, state, op, args);
    if (auto* relation = std::get_if<TensorAssertion>(&r)) {
      if (!atom) return mkTrivialPartition(std::move(*relation));
      atom->emplace(Query(std::move(*relation)));
      return Trivial<Partitions>(true);
    }
    return again(std::get<StdValue>(r));
  };
  if (auto* p = std::get_if<VCompareRatTensorPointwise>(&view)) return comparison(p->op, p->args);
  if (auto* r = std::get_if<VCompareRatTensorReduced>(&view)) return comparison(r->op, r->args);
  if (auto* q = std::get_if<VQuantifyRatTensor>(&view)) {
    if (q->quantifier == syntax::Quantifier::Forall) {
      throwAlternatingQuantifiersPlaceholder(c.metaData.queryFormat.queryFormatID, c.metaData.propertyProvenance);
    }
    return eliminateQuantified(c, state, q->binder, q->closure);
  }
  if (auto* i = std::get_if<VBoolIf>(&view)) return again(lift_if::unfoldIf(c.logger, getNamedBoundCtx(state.ctx), i->args));
  // Index and natural comparisons, boolean reductions and elements of boolean tensors.
  return again(unblockIn(c, &state, value));
}

PlanStructure postProcess(const PositionContext& c, const GlobalCtx& ctx, bool negated,
                          const MaybeTrivialPartitions& partitions) {
  if (partitions.isTrivial()) return Trivial<BooleanExpr<QuerySet<QueryMetaData>>>(partitions.trivialValue() != negated);
  MaybeTrivial<DisjunctAll<QueryMetaData>> queries = compilePartitionsToQueries(
      c.elim.logger, c.console, c.supply, ctx, c.elim.metaData, partitions.payload());
  if (queries.isTrivial()) return Trivial<BooleanExpr<QuerySet<QueryMetaData>>>(queries.trivialValue() != negated);
  // The plan holds of each query only what reconstruction reads.
  std::vector<QueryMetaData> kept;
  for (const QueryMetaData& q : queries.payload().unDisjunctAll) {
    kept.push_back(q);
    keepWhatThePlanNeeds(kept.back());
  }
  return NonTrivial(Query(QuerySet<QueryMetaData>{negated, disjunctAllOf(std::move(kept))}));
}

PlanStructure compileQuantifiedSet(const PositionContext& c, bool negated, const ValueBinder<Builtin>& binder,
                                   const Closure<Builtin>& closure) {
  return logCompilerPass(c.elim.logger, LoggingLevel::MaxDetail, text("compilation of query set"), [&] {
    SetLeftovers::release();
    QuerySetState state{emptyGlobalCtx(), {}};
    MaybeTrivialPartitions partitions = eliminateQuantified(c.elim, state, binder, closure);
    PlanStructure plan = postProcess(c, state.ctx, negated, partitions);
    SetLeftovers::keep(std::move(partitions));
    return plan;
  });
}

PlanStructure compileUnquantifiedSet(const PositionContext& c, const StdValue& value) {
  // The value is printed only when the line is logged.
  const Doc heading = shouldLog(c.elim.logger, LoggingLevel::MaxDetail)
                          ? text("compilation of set of unquantified queries: ") + friendlyIn(NamedBoundCtx(), value)
                          : text("compilation of set of unquantified queries");
  return logCompilerPass(c.elim.logger, LoggingLevel::MaxDetail, heading, [&] {
    SetLeftovers::release();
    QuerySetState state{emptyGlobalCtx(), {}};
    auto [body, equalities] = collectingEqualities(state, [&] { return compileBody(c.elim, state, value); });
    MaybeTrivialPartitions partitions = conjoin(body, compileNetworkEqualities(c.elim, state, std::move(equalities)));
    return postProcess(c, state.ctx, false, partitions);
  });
}

using Plan = BooleanExpr<QuerySet<QueryMetaData>>;

PlanStructure dispatchTop(const PositionContext& c, const StdValue& value) {
  Logger& logger = c.elim.logger;
  BoolValue view = toBoolValue(value);
  auto again = [&](const StdValue& v) { return eliminateUserVariables(c, v); };
  if (auto* lit = std::get_if<VBoolLiteral>(&view)) return Trivial<Plan>(lit->value);
  if (auto* n = std::get_if<VNot>(&view)) {
    return again(lowerNot(logger, Lv(0), [&](const StdValue& v) { return unblockIn(c.elim, nullptr, v); }, n->args));
  }
  if (std::holds_alternative<VAnd>(view)) {
    return combineFromTheRight<PlanStructure>(operandsOf<VAnd>(value), again, [](const PlanStructure& x, const PlanStructure& y) {
      return andTrivial([](const Plan& a, const Plan& b) { return andBoolExpr(a, b); }, x, y);
    });
  }
  if (std::holds_alternative<VOr>(view)) {
    return combineFromTheRight<PlanStructure>(operandsOf<VOr>(value), again, [](const PlanStructure& x, const PlanStructure& y) {
      return orTrivial([](const Plan& a, const Plan& b) { return orBoolExpr(a, b); }, x, y);
    });
  }
  if (std::holds_alternative<VCompareRatTensorPointwise>(view)) {
    syntax::developerError(text("Compile pointwise comparison not supported"));
  }
  if (std::holds_alternative<VCompareRatTensorReduced>(view)) return compileUnquantifiedSet(c, value);
  if (auto* q = std::get_if<VQuantifyRatTensor>(&view)) {
    if (q->quantifier == syntax::Quantifier::Forall) {
      logDebugM(logger, LoggingLevel::MaxDetail,
                [&] { return text("Negating ") + syntax::prettyQuantifier(syntax::Quantifier::Forall); });
      return compileQuantifiedSet(c, true, q->binder, notClosure(Lv(0), q->dims, q->closure));
    }
    return compileQuantifiedSet(c, false, q->binder, q->closure);
  }
  if (auto* i = std::get_if<VBoolIf>(&view)) return again(lift_if::unfoldIf(logger, NamedBoundCtx(), i->args));
  return again(unblockIn(c.elim, nullptr, value));
}

}  // namespace

std::vector<std::shared_ptr<void>>& SetLeftovers::held() {
  thread_local std::vector<std::shared_ptr<void>> leftovers;
  return leftovers;
}

MaybeTrivialPartitions compileBody(const ElimContext& c, QuerySetState& state, const StdValue& value) {
  logDebugM(c.logger, LoggingLevel::MaxDetail,
            [&] { return text("elim-enter ") + friendlyIn(getNamedBoundCtx(state.ctx), value); });
  c.logger.incrCallDepth();
  MaybeTrivialPartitions result = dispatchBody(c, state, value);
  c.logger.decrCallDepth();
  logDebugM(c.logger, LoggingLevel::MaxDetail, [] { return text("elim-exit"); });
  return result;
}

PlanStructure eliminateUserVariables(const PositionContext& c, const StdValue& value) {
  logDebugM(c.elim.logger, LoggingLevel::MaxDetail, [&] { return text("top-elim-enter ") + friendlyIn(NamedBoundCtx(), value); });
  c.elim.logger.incrCallDepth();
  PlanStructure result = dispatchTop(c, value);
  c.elim.logger.decrCallDepth();
  logDebugM(c.elim.logger, LoggingLevel::MaxDetail, [] { return text("top-elim-exit"); });
  return result;
}

}  // namespace quorlan
