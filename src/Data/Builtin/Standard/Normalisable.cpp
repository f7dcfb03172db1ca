/*
 * Tells the normaliser how each standard builtin evaluates. `evalScheme` maps a builtin to a rule
 * over an argument record, to the name of a declaration to unfold, or to no rule at all. Functions
 * use the shared evaluation templates, while casts have their rules here, written once over the
 * expression kind so that `evalScheme` runs them on values and `isCast` on expressions. A cast
 * rule that cannot compute rebuilds the application it was given, so evaluation does not fail on a
 * non-literal argument.
 */
#include "Data/Builtin/Standard/Normalisable.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Builtin/Standard/Core.hpp"
#include "Data/Builtin/Standard/Primitives.hpp"
#include "Data/Code/Interface.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace s = syntax;

namespace {

using platform::Overloaded;
using V = Value<Builtin>;
using Scheme = builtin::EvalScheme<Builtin>;

// ---- The casts, over expressions and values alike ---------------------------------------------

// Natural literals hold 64-bit integers; GMP takes them whole as `long`.
static_assert(sizeof(long) >= sizeof(std::int64_t));

// The cast is the identity, so it disappears even when the argument is not a literal.
template <class E>
E evalFromNatToNat(const FromNatToSimpleArgs<E>& r) {
  return r.fromNatArg;
}

// The literal's bound is the natural-in-domain constraint's business during type checking, not
// evaluation's: the index literal is built whatever the size.
template <class E>
E evalFromNatToIndex(const FromNatToIndexArgs<E>& r) {
  // Literal 3 becomes index literal 3. For anything else the record is written back as the same
  // cast application.
  if (std::optional<std::int64_t> n = matchINatLiteral(r.fromNatArg)) return IIndexLiteral<E>(*n);
  return accessFromNatToIndex<E>().mkExpr(r);
}

// Turns a natural literal into the rational with denominator 1, so 3 becomes 3/1; a non-literal
// argument keeps the cast in place.
template <class E>
E evalFromNatToRat(const FromNatToSimpleArgs<E>& r) {
  if (std::optional<std::int64_t> n = matchINatLiteral(r.fromNatArg))
    return IRatLiteral<E>(mpq_class(static_cast<long>(*n)));
  return accessFromNatToRat<E>().mkExpr(r);
}

// Like the natural-to-natural cast, this returns its argument unchanged, here from the
// one-argument record `Op1Args`.
template <class E>
E evalFromRatToRat(const Op1Args<E>& r) {
  return r.op1Arg;
}

// A list once the size is a literal equal to the number of elements; a negative literal never is.
template <class E>
E evalFromVectorToList(const VectorToListArgs<E>& r) {
  std::optional<std::int64_t> n = matchINatLiteral(r.vectorToListSize.expr);
  // The sign test must come before the conversion to unsigned, which would turn -1 into
  // 18446744073709551615. With size literal 3, three elements give a list, while two elements
  // leave the cast standing.
  if (n && *n >= 0 && static_cast<std::uint64_t>(*n) == r.vectorToListArgs.size())
    return mkListExpr<E>(r.vectorToListElementType.expr, r.vectorToListArgs);
  return accessFromVectorToList<E>().mkExpr(r);
}

// Runs `f` with the cast's record kind (as a template over the expression kind) and the cast's
// evaluation over that kind.
template <class E, class F>
auto withCastRule(const s::BuiltinCast& c, F&& f) {
  // `f` is instantiated once per record type, but every branch must return the same type, since
  // `std::visit` and the deduced return types require it. The two callers meet this by returning
  // `Scheme` and `CastFn` whatever the record.
  return std::visit(Overloaded{
                        [&](const s::FromNat& n) {
                          switch (n.domain) {
                            case s::FromNatDomain::FromNatToNat:
                              return f.template operator()<FromNatToSimpleArgs<E>>(&evalFromNatToNat<E>);
                            case s::FromNatDomain::FromNatToIndex:
                              return f.template operator()<FromNatToIndexArgs<E>>(&evalFromNatToIndex<E>);
                            case s::FromNatDomain::FromNatToRat:
                              break;
                          }
                          // Shared exit for the rational domain, which breaks out of the switch
                          // above.
                          return f.template operator()<FromNatToSimpleArgs<E>>(&evalFromNatToRat<E>);
                        },
                        [&](const s::FromRat&) { return f.template operator()<Op1Args<E>>(&evalFromRatToRat<E>); },
                        [&](const s::FromVectorToList&) {
                          return f.template operator()<VectorToListArgs<E>>(&evalFromVectorToList<E>);
                        },
                    },
                    c);
}

// The value side of the casts: wraps the chosen rule as a simple scheme. The logger is dropped
// because cast rules take only their record.
Scheme castScheme(const s::BuiltinCast& c) {
  return withCastRule<V>(c, []<class R>(V (*rule)(const R&)) -> Scheme {
    return simpleScheme<R>([rule](Logger&, const R& r) { return rule(r); });
  });
}

// The expression side of the casts: returns a function that applies the same rules to an argument
// list, for use without going through values.
CastFn<Builtin> castRewrite(const Provenance& p, const s::BuiltinCast& c) {
  using E = Expr<Builtin>;
  return withCastRule<E>(c, [&p, &c]<class R>(E (*rule)(const R&)) -> CastFn<Builtin> {
    // Provenance, builtin and rule are captured by value because the returned function outlives
    // this call. The outer lambda may hold references, as it runs before `castRewrite` returns.
    return [p, b = Builtin{c}, rule](Logger& logger, const std::vector<ExprArg<Builtin>>& args) {
      const std::function<E(Logger&, const R&)> run = [rule](Logger&, const R& r) { return rule(r); };
      return forceEvalSimpleBuiltin<R>(logger, p, b, run, args);
    };
  });
}

// ---- The functions ----------------------------------------------------------------------------

template <template <class> class R>
Scheme simple(V (*rule)(Logger&, const R<V>&)) {
  // `R` is named by the caller and fixes how the spine is read, so it must be the record the rule
  // was written for. The closure stores just the function pointer.
  return simpleScheme<R<V>>([rule](Logger& logger, const R<V>& r) { return rule(logger, r); });
}

// Binds the operator into the rule when the scheme is made. `CompareIndex` with `Le` gives a
// scheme whose rule is called with `Le` each time, so one evaluation function serves every
// operator.
template <template <class> class R>
Scheme comparing(V (*rule)(Logger&, ComparisonOp, const R<V>&), ComparisonOp op) {
  return simpleScheme<R<V>>([rule, op](Logger& logger, const R<V>& r) { return rule(logger, op, r); });
}

// For rules that need to evaluate applications themselves: iteration, the two foreach functions,
// and list fold and map. `evalApp` is supplied on each run rather than captured.
template <template <class> class R>
Scheme nonSimple(V (*rule)(Logger&, const EvalApp<Builtin>&, const R<V>&)) {
  return nonSimpleScheme<R<V>>(
      [rule](Logger& logger, const EvalApp<Builtin>& evalApp, const R<V>& r) { return rule(logger, evalApp, r); });
}

// The element of a tensor that is no builtin application (a variable's, the usual case in the body
// of a quantifier) has no rule: it is the neutral application, the arguments written back as a
// spine, the tensor and the index as explicit arguments without provenance. A spine given up is
// turned into that spine in place rather than read into a record and written out again.
Scheme atTensorScheme() {
  // Starts from the ordinary simple scheme and replaces only its `runOwned` entry, so the rest of
  // the rule stays as `simple` built it. The `std::get` relies on `simple` producing the `Simple`
  // alternative and would throw otherwise.
  Scheme scheme = simple<AtTensorArgs>(evalAtTensor<Builtin>);
  auto& rule = std::get<builtin::Simple<Builtin>>(scheme);
  // The previous `runOwned` is moved into the closure before the assignment overwrites it, and
  // remains the fallback for spines the shortcut does not take.
  rule.runOwned = [record = std::move(rule.runOwned)](Logger& logger, Spine<Builtin>&& spine) -> std::optional<V> {
    // The positions of `atTensor` and `atIndex` in the spine of `AtTensorArgs`.
    constexpr std::size_t tensorAt = 3;
    constexpr std::size_t indexAt = 4;
    // The size test comes first because it makes the access at position 3 valid. The shortcut
    // needs exactly five arguments, positions 0 to 4, with a tensor that is not headed by a
    // builtin; a spine of four, or a tensor literal, goes to the record rule.
    if (spine.size() != indexAt + 1 || spine[tensorAt].expr.kind() == ValueKind::VBuiltin)
      return record(logger, std::move(spine));
    // Only the tensor and the index are normalised to explicit, relevant arguments. Positions 0 to
    // 2 pass through with the provenance and visibility they came with.
    for (std::size_t k : {tensorAt, indexAt}) {
      spine[k].provenance = s::noProvenance;
      spine[k].visibility = s::Explicit;
      spine[k].relevance = s::Relevant;
    }
    // Moving the spine reuses its storage, which is allowed because the caller gave it up.
    return V::VBuiltin(accessAtTensorBuiltin<Builtin>().mkExpr(unit), std::move(spine));
  };
  return scheme;
}

// Pairs every builtin function with its argument record and rule. There is no catch-all handler,
// so a new alternative of `BuiltinFunction` fails to compile until it is given a line here.
// Handlers must agree on the type `Scheme`, which is why the quantifier's, returning `None`,
// spells it out.
Scheme functionScheme(const s::BuiltinFunction& f) {
  using B = Builtin;
  return std::visit(
      Overloaded{
          [](const s::Not&) { return simple<TensorOp1Args>(evalNot<B>); },
          [](const s::And&) { return simple<TensorOp2Args>(evalAnd<B>); },
          [](const s::Or&) { return simple<TensorOp2Args>(evalOr<B>); },
          [](const s::Implies&) { return simple<TensorOp2Args>(evalImplies<B>); },
          [](const s::QuantifyRatTensor&) -> Scheme { return builtin::None{}; },
          [](const s::If&) { return simple<IfArgs>(evalIf<B>); },
          [](const s::CompareIndex& c) { return comparing<IndexComparisonArgs>(evalCompareIndex<B>, c.op); },
          [](const s::CompareNat& c) { return comparing<Op2Args>(evalCompareNat<B>, c.op); },
          [](const s::CompareRatTensorPointwise& c) { return comparing<TensorOp2Args>(evalCompareRatTensor<B>, c.op); },
          [](const s::ReduceAndTensor&) { return simple<TensorOp2Args>(evalReduceAndTensor<B>); },
          [](const s::ReduceOrTensor&) { return simple<TensorOp2Args>(evalReduceOrTensor<B>); },
          [](const s::Add& a) {
            // The domain decides both the record and the rule: natural addition takes the plain
            // two-argument record, rational addition the tensor one.
            return a.domain == s::AddDomain::AddNat ? simple<Op2Args>(evalAddNat<B>)
                                                    : simple<TensorOp2Args>(evalAddRatTensor<B>);
          },
          [](const s::Mul& m) {
            // Same split as for `Add`, so the two must be kept in step if a domain is added.
            return m.domain == s::MulDomain::MulNat ? simple<Op2Args>(evalMulNat<B>)
                                                    : simple<TensorOp2Args>(evalMulRatTensor<B>);
          },
          [](const s::Neg&) { return simple<TensorOp1Args>(evalNegRatTensor<B>); },
          [](const s::Sub&) { return simple<TensorOp2Args>(evalSubRatTensor<B>); },
          [](const s::Div&) { return simple<TensorOp2Args>(evalDivRatTensor<B>); },
          [](const s::Min&) { return simple<TensorOp2Args>(evalMinRatTensor<B>); },
          [](const s::Max&) { return simple<TensorOp2Args>(evalMaxRatTensor<B>); },
          [](const s::PowRat&) { return simple<TensorOp2Args>(evalPowRat<B>); },
          [](const s::ReduceAddRatTensor&) { return simple<TensorOp2Args>(evalReduceAddRatTensor<B>); },
          [](const s::ReduceMulRatTensor&) { return simple<TensorOp2Args>(evalReduceMulRatTensor<B>); },
          [](const s::ReduceMinRatTensor&) { return simple<TensorOp2Args>(evalReduceMinRatTensor<B>); },
          [](const s::ReduceMaxRatTensor&) { return simple<TensorOp2Args>(evalReduceMaxRatTensor<B>); },
          [](const s::AtTensor&) { return atTensorScheme(); },
          [](const s::StackTensor&) { return simple<StackTensorArgs>(evalStackTensor<B>); },
          [](const s::ConstTensor&) { return simple<ConstTensorArgs>(evalConstTensor<B>); },
          [](const s::Iterate&) { return nonSimple<IterateArgs>(evalIterate<B>); },
          [](const s::ForeachTensor&) { return nonSimple<ForeachTensorArgs>(evalForeachTensor<B>); },
          [](const s::AtVector&) { return simple<AtVectorArgs>(evalAtVector<B>); },
          [](const s::ForeachVector&) { return nonSimple<ForeachVectorArgs>(evalForeachVector<B>); },
          [](const s::FoldList&) { return nonSimple<FoldListArgs>(evalFoldList<B>); },
          [](const s::MapList&) { return nonSimple<MapListArgs>(evalMapList<B>); },
      },
      f);
}

// The declaration a derived function unfolds to, named once per function: the normaliser asks
// for the scheme of every derived application it meets, blocked or not.
Identifier derivedIdentifier(const s::DerivedFunction& d) {
  // Initialised on the first call and constant afterwards. It holds 11 entries: the type
  // annotation, two quantifiers times two forms, and six comparison operators. That is few enough
  // for a linear search.
  static const std::vector<std::pair<s::DerivedFunction, Identifier>> table = [] {
    std::vector<s::DerivedFunction> all{s::TypeAnn{}};
    for (s::Quantifier q : {s::Quantifier::Forall, s::Quantifier::Exists}) {
      all.emplace_back(s::QuantifyIndex{q});
      all.emplace_back(s::QuantifyInList{q});
    }
    for (ComparisonOp op : {ComparisonOp::Le, ComparisonOp::Lt, ComparisonOp::Ge, ComparisonOp::Gt, ComparisonOp::Eq,
                            ComparisonOp::Ne})
      all.emplace_back(s::CompareRatTensorReduced{op});
    std::vector<std::pair<s::DerivedFunction, Identifier>> entries;
    for (const s::DerivedFunction& f : all) entries.emplace_back(f, s::identifierOf(f));
    return entries;
  }();
  for (const auto& [f, identifier] : table)
    if (f == d) return identifier;
  // Reached only for a derived function absent from the table. Its name is then computed on the
  // spot, so a missing entry costs time rather than an answer.
  return s::identifierOf(d);
}

}  // namespace

// The three specific handlers win over the generic one because overload resolution prefers a
// non-template on an equal match. Everything else, such as types and literals, gets `None`; a new
// kind of builtin would fall there without a compile error.
builtin::EvalScheme<Builtin> NormalisableBuiltinTraits<Builtin>::evalScheme(const Builtin& b) {
  return std::visit(Overloaded{
                        [](const s::BuiltinFunction& f) { return functionScheme(f); },
                        [](const s::BuiltinCast& c) { return castScheme(c); },
                        [](const s::DerivedFunction& d) -> Scheme { return builtin::Derived{derivedIdentifier(d)}; },
                        [](const auto&) -> Scheme { return builtin::None{}; },
                    },
                    b);
}

// Type class operations get `None` from `evalScheme`, so this test is what sets them apart from
// builtins that simply do not evaluate.
bool NormalisableBuiltinTraits<Builtin>::isTypeClassOp(const Builtin& b) {
  return std::holds_alternative<s::TypeClassOp>(b);
}

// Gives an empty optional for a builtin that is not a cast. Otherwise the rewrite carries its own
// copy of `p`, so it can be kept after the call.
std::optional<CastFn<Builtin>> NormalisableBuiltinTraits<Builtin>::isCast(const Provenance& p, const Builtin& b) {
  if (const auto* c = std::get_if<s::BuiltinCast>(&b)) return castRewrite(p, *c);
  return std::nullopt;
}

static_assert(NormalisableBuiltin<Builtin>);

}  // namespace quorlan
