/*
 * Implements the evaluation rules of the toy builtins, their printing, and their conversion into
 * the standard vocabulary. The evaluator asks `blockingStatus` which argument positions a builtin
 * waits for and `evalScheme` for the rule to run. A rule receives the whole spine and returns
 * nothing when it cannot fire, which leaves the application neutral. Read-back into the standard
 * vocabulary goes through `convertBuiltin`, which reuses the printed name as the converted head.
 * Two global counters record conversions and `Apply` steps.
 */
#include "NbeToy.hpp"

#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Normalise/ReusableEvaluatorImpl.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"
#include "Data/Code/ValueImpl.hpp"

namespace quorlan::test {

// Nothing here resets these counters, so a test that measures one must zero it first.
std::int64_t toyConversions = 0;
std::int64_t toyApplications = 0;

}  // namespace quorlan::test

namespace quorlan {

using test::NbeToy;
using Kind = test::NbeToy::Kind;

std::string BuiltinTraits<NbeToy>::show(const NbeToy& b, int prec) {
  switch (b.kind) {
    case Kind::Lit: {
      std::string out = "Lit " + std::to_string(b.value);
      // An argument position needs parentheses: literal 5 prints as "Lit 5" at precedence 10 and
      // "(Lit 5)" at 11.
      return prec >= 11 ? "(" + out + ")" : out;
    }
    case Kind::Add:
      return "Add";
    case Kind::Apply:
      return "Apply";
    case Kind::Double:
      return "Double";
    case Kind::Opaque:
      return "Opaque";
    case Kind::Op:
      return "Op";
    case Kind::Vec:
      return "Vec";
    case Kind::At:
      return "At";
  }
  return "?";
}

Expr<Builtin> ConvertableBuiltinTraits<NbeToy, Builtin>::convertBuiltin(const Provenance& p, const NbeToy& b) {
  // Counted before any case is chosen, so literals count as well as named builtins.
  ++test::toyConversions;
  if (b.kind == Kind::Lit) return Expr<Builtin>::Builtin(p, syntax::BuiltinConstructor{syntax::NatLiteral{b.value}});
  Expr<Builtin> named = cheatConvertBuiltin<Builtin>(p, platform::text(BuiltinTraits<NbeToy>::show(b, 0)));
  if (b.kind != Kind::Opaque) return named;
  // An application, so that read-back has to merge it with the spine.
  return Expr<Builtin>::UnsafeApp(named, {syntax::explicitArg(Expr<Builtin>::Builtin(
                                             p, syntax::BuiltinConstructor{syntax::NatLiteral{0}}))});
}

// These positions must cover what the rules in `evalScheme` inspect: `Add` reads both arguments as
// literals, so it waits on 0 and 1.
builtin::BlockingStatus BuiltinBlockingTraits<NbeToy>::blockingStatus(const NbeToy& b, const Spine<NbeToy>& spine) {
  switch (b.kind) {
    case Kind::Add:
    case Kind::Apply:
    case Kind::At:
      return fixedStatus(std::vector<std::size_t>{0, 1}, spine);
    case Kind::Double:
      return fixedStatus(std::vector<std::size_t>{0}, spine);
    default:
      return builtin::DoesNotReduce{};
  }
}

builtin::EvalScheme<NbeToy> NormalisableBuiltinTraits<NbeToy>::evalScheme(const NbeToy& b) {
  using V = Value<NbeToy>;
  // Accepts only a bare literal, with no arguments applied to it. It captures nothing and is
  // copied into the returned rules, which outlive this call.
  auto literal = [](const V& v) -> std::optional<std::int64_t> {
    const auto* x = v.asVBuiltin();
    if (x && x->spine.empty() && x->builtin.kind == Kind::Lit) return x->builtin.value;
    return std::nullopt;
  };
  switch (b.kind) {
    case Kind::Add:
      return builtin::Simple<NbeToy>{[literal](Logger&, const Spine<NbeToy>& spine) -> std::optional<V> {
        if (spine.size() != 2) return std::nullopt;
        auto x = literal(spine[0].expr);
        auto y = literal(spine[1].expr);
        if (!x || !y) return std::nullopt;
        return V::VBuiltin(test::toyLit(*x + *y));
      }};
    case Kind::Apply:
      return builtin::NonSimple<NbeToy>{
          [](Logger& logger, const EvalApp<NbeToy>& evalApp, const Spine<NbeToy>& spine) -> std::optional<V> {
            if (spine.size() != 2) return std::nullopt;
            // Placed after the size check, so an application with too few or too many arguments is
            // not counted.
            ++test::toyApplications;
            return evalApp(logger, spine[0].expr, Spine<NbeToy>{spine[1]});
          }};
    case Kind::Double:
      return builtin::Derived{test::toyDoubleIdentifier()};
    case Kind::At:
      return builtin::Simple<NbeToy>{[literal](Logger&, const Spine<NbeToy>& spine) -> std::optional<V> {
        if (spine.size() != 2) return std::nullopt;
        const auto* vec = spine[0].expr.asVBuiltin();
        auto i = literal(spine[1].expr);
        // The pointer and the optional are tested before they are read, and a negative position is
        // rejected before the cast to unsigned. With a `Vec` of 10 and 20, position 1 gives 20 and
        // position 2 stays neutral.
        if (!vec || vec->builtin.kind != Kind::Vec || !i || *i < 0 || static_cast<std::size_t>(*i) >= vec->spine.size())
          return std::nullopt;
        return vec->spine[static_cast<std::size_t>(*i)].expr;
      }};
    default:
      return builtin::None{};
  }
}

QUORLAN_INSTANTIATE_EXPR(NbeToy)
QUORLAN_INSTANTIATE_EXPR_SUBST(NbeToy)
QUORLAN_INSTANTIATE_VALUE(NbeToy)
template Expr<Builtin> convertExprBuiltins<NbeToy, Builtin>(const Expr<NbeToy>&);
// The header passes `extern` to these same macros; the empty argument here provides the
// instantiations that its includers link against.
QUORLAN_NBE_DECLARE(, NbeToy)
QUORLAN_REUSABLE_EVALUATOR_DECLARE(, NbeToy)
QUORLAN_QUOTE_DECLARE(, NbeToy, NbeToy)
QUORLAN_QUOTE_DECLARE(, NbeToy, Builtin)

}  // namespace quorlan
