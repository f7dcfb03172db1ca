/*
 * Gives the operations of the test vocabulary their meaning: how they print, which standard
 * builtin they stand for, when they compute and what type they have. The traits in
 * TestVocabulary.hpp forward to these functions, and the instantiations at the end supply them for
 * both tags. Computation happens on literals only: the blocking status names the argument
 * positions that matter, and the evaluation scheme does the work once they hold literals. The
 * types are closed terms over de Bruijn indices. A new operation needs an entry in the printing,
 * conversion and typing tables, and in the two evaluation functions if it computes.
 */
#include "Compile/Type/Support/TestVocabulary.hpp"

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"
#include "Data/Code/ValueImpl.hpp"
#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan::test {

std::string showTOp(TOp op, std::int64_t value, int prec) {
  // Indexed by the enumerator's number, so the names must stay in the order of `TOp`.
  static const char* const names[] = {"TNat",   "TIndex",    "TList",     "TNatLit", "TNil",
                                      "TCons",  "TAdd",      "THasAdd",   "THasNatLits",
                                      "TInDomain", "TAddTC", "TFromNatTC", "TNatToIndex"};
  std::string out = names[static_cast<int>(op)];
  if (op != TOp::TNatLit) return out;
  out += std::string(" ") + std::to_string(value);
  // Only a literal prints as two words, so only it needs parentheses in argument position: 3 gives
  // `TNatLit 3` at precedence 0 and `(TNatLit 3)` at 11.
  return prec >= 11 ? std::string("(") + out + ")" : out;
}

// The value is read for `TNatLit` alone. Distinct operations must map to distinct standard
// builtins, because the conversion in TestTypeSystem.hpp searches this table backwards and takes
// the first match.
Builtin toStandard(TOp op, std::int64_t value) {
  namespace s = syntax;
  switch (op) {
    case TOp::TNat:
      return s::NatType{};
    case TOp::TIndex:
      return s::IndexType{};
    case TOp::TList:
      return s::ListType{};
    case TOp::TNatLit:
      return s::NatLiteral{value};
    case TOp::TNil:
      return s::Nil{};
    case TOp::TCons:
      return s::Cons{};
    case TOp::TAdd:
      return s::Add{s::AddDomain::AddNat};
    case TOp::THasAdd:
      return s::TypeClass{s::HasAdd{}};
    case TOp::THasNatLits:
      return s::TypeClass{s::HasNatLits{}};
    case TOp::TInDomain:
      return s::NatInDomainConstraint{};
    case TOp::TAddTC:
      return s::TypeClassOp{s::AddTC{}};
    case TOp::TFromNatTC:
      return s::TypeClassOp{s::FromNatTC{}};
    // Leaves the switch for the final return, so that the function ends in a return without a
    // `default` label, which would stop the compiler from warning about an enumerator with no
    // case.
    case TOp::TNatToIndex:
      break;
  }
  return s::FromNat{s::FromNatDomain::FromNatToIndex};
}

}  // namespace quorlan::test

namespace quorlan {

namespace test_detail {

template <bool D>
builtin::BlockingStatus testBlockingStatus(const test::TestBuiltin<D>& b, std::size_t length) {
  if (b.op == test::TOp::TAdd) return fixedStatusForLength({0, 1}, length);
  // Position 0 is the implicit size, which does not affect the result, so only the number at
  // position 1 is waited for.
  if (b.op == test::TOp::TNatToIndex) return fixedStatusForLength({1}, length);
  return builtin::DoesNotReduce{};
}

template <bool D>
std::optional<std::int64_t> literalOf(const Value<test::TestBuiltin<D>>& v) {
  if (const auto* b = v.asVBuiltin())
    if (b->builtin.op == test::TOp::TNatLit && b->spine.empty()) return b->builtin.value;
  return std::nullopt;
}

template <bool D>
builtin::EvalScheme<test::TestBuiltin<D>> testEvalScheme(const test::TestBuiltin<D>& b) {
  using T = test::TestBuiltin<D>;
  if (b.op == test::TOp::TAdd)
    return builtin::Simple<T>{[](Logger&, const Spine<T>& spine) -> std::optional<Value<T>> {
      // Anything but two literal operands leaves the sum neutral: 2 and 3 give the literal 5,
      // while a variable and 3 stay as they are.
      if (spine.size() != 2) return std::nullopt;
      auto x = literalOf<D>(spine[0].expr), y = literalOf<D>(spine[1].expr);
      if (!x || !y) return std::nullopt;
      return Value<T>::VBuiltin(T{test::TOp::TNatLit, addNatChecked(*x, *y)});
    }};
  if (b.op == test::TOp::TNatToIndex)
    return builtin::Simple<T>{[](Logger&, const Spine<T>& spine) -> std::optional<Value<T>> {
      // Fires on a spine of exactly two, the size and the number, and returns the number itself:
      // size 5 and literal 3 give the literal 3. The size is not examined, since bounds are the
      // concern of the `InDomain` goal.
      if (spine.size() != 2 || !literalOf<D>(spine[1].expr)) return std::nullopt;
      return spine[1].expr;
    }};
  // The type-class operations have no rule of their own here and stay neutral under evaluation.
  return builtin::None{};
}

// Builds the type afresh at provenance `p`. The result is closed, so it can be used at any depth
// without shifting.
template <bool D>
Expr<test::TestBuiltin<D>> testType(const Provenance& p, const test::TestBuiltin<D>& b) {
  using T = test::TestBuiltin<D>;
  using X = Expr<T>;
  using test::TOp;
  auto op = [&](TOp o) { return X::Builtin(p, T{o, 0}); };
  auto type0 = [&] { return X::Universe(p, UniverseLevel(0)); };
  auto var = [&](std::int64_t i) { return X::BoundVar(p, Ix(i)); };
  auto app = [&](X f, std::vector<X> args) {
    std::vector<ExprArg<T>> as;
    for (auto& a : args) as.push_back(ExprArg<T>{p, syntax::Explicit, syntax::Relevant, std::move(a)});
    return X::UnsafeApp(std::move(f), std::move(as));
  };
  auto pi = [&](std::optional<std::string> name, Visibility v, Relevance r, X dom, X body) {
    return X::Pi(p, ExprBinder<T>{p, syntax::mkDefaultBinderDisplayForm(name), v, r, std::move(dom)}, std::move(body));
  };
  // A nameless arrow is still a Pi and still binds a variable, so an outer variable's index goes
  // up by one in the arrow's result.
  auto arrow = [&](X dom, X body) { return pi(std::nullopt, syntax::Explicit, syntax::Relevant, std::move(dom), std::move(body)); };
  X nat = op(TOp::TNat);
  switch (b.op) {
    case TOp::TNat:
      return type0();
    case TOp::TIndex:
      return arrow(nat, type0());
    case TOp::TList:
    case TOp::THasAdd:
    case TOp::THasNatLits:
      return arrow(type0(), type0());
    case TOp::TNatLit:
      return nat;
    case TOp::TNil:
      return pi("A", syntax::Implicit(false), syntax::Relevant, type0(), app(op(TOp::TList), {var(0)}));
    case TOp::TCons:
      // A is index 0 in the type of the head, 1 in that of the tail and 2 in the result, one more
      // for each arrow crossed.
      return pi("A", syntax::Implicit(false), syntax::Relevant, type0(),
                arrow(var(0), arrow(app(op(TOp::TList), {var(1)}), app(op(TOp::TList), {var(2)}))));
    case TOp::TAdd:
      return arrow(nat, arrow(nat, nat));
    case TOp::TInDomain:
      return arrow(nat, arrow(type0(), type0()));
    case TOp::TAddTC:
      // The instance binder counts as well: A is 0 inside `HasAdd`, then 1 and 2 in the operands
      // and 3 in the result.
      return pi("A", syntax::Implicit(false), syntax::Relevant, type0(),
                pi(std::nullopt, syntax::Instance(false), syntax::Relevant, app(op(TOp::THasAdd), {var(0)}),
                   arrow(var(1), arrow(var(2), var(3)))));
    case TOp::TFromNatTC:
      // The `InDomain` binder comes after x because it mentions it. At that point x is 0, the
      // `HasNatLits` instance 1 and A 2; the result lies one binder further in, so A is 3 there.
      return pi("A", syntax::Implicit(false), syntax::Relevant, type0(),
                pi(std::nullopt, syntax::Instance(false), syntax::Relevant, app(op(TOp::THasNatLits), {var(0)}),
                   pi("x", syntax::Explicit, syntax::Relevant, nat,
                      pi(std::nullopt, syntax::Instance(false), syntax::Irrelevant,
                         app(op(TOp::TInDomain), {var(0), var(2)}), var(3)))));
    case TOp::TNatToIndex:
      break;
  }
  // Written for its place under n and x, where n is index 1. The result type below lies under the
  // instance binder too, so there the same n is index 2.
  X index = app(op(TOp::TIndex), {var(1)});
  return pi("n", syntax::Implicit(false), syntax::Relevant, nat,
            pi("x", syntax::Explicit, syntax::Relevant, nat,
               pi(std::nullopt, syntax::Instance(false), syntax::Irrelevant, app(op(TOp::TInDomain), {var(0), index}),
                  app(op(TOp::TIndex), {var(2)}))));
}

// The header only declares these templates, while its traits call them for both tags, so each one
// needs both instances here or the program does not link.
template Expr<test::TB> testType<true>(const Provenance&, const test::TB&);
template Expr<test::FlatTB> testType<false>(const Provenance&, const test::FlatTB&);
template builtin::BlockingStatus testBlockingStatus<true>(const test::TB&, std::size_t);
template builtin::BlockingStatus testBlockingStatus<false>(const test::FlatTB&, std::size_t);
template builtin::EvalScheme<test::TB> testEvalScheme<true>(const test::TB&);
template builtin::EvalScheme<test::FlatTB> testEvalScheme<false>(const test::FlatTB&);

}  // namespace test_detail

// These match the `extern template class` declarations in the header: users of the vocabulary
// share this one copy of the code.
QUORLAN_INSTANTIATE_EXPR(test::TB)
QUORLAN_INSTANTIATE_EXPR_SUBST(test::TB)
QUORLAN_INSTANTIATE_VALUE(test::TB)
QUORLAN_INSTANTIATE_EXPR(test::FlatTB)
QUORLAN_INSTANTIATE_EXPR_SUBST(test::FlatTB)
QUORLAN_INSTANTIATE_VALUE(test::FlatTB)

}  // namespace quorlan

namespace quorlan {
template Expr<Builtin> convertExprBuiltins<test::TB, Builtin>(const Expr<test::TB>&);
// The header uses the same macros with `extern` to declare the instances; the empty first argument
// here defines them. Reading back into `Builtin` as well as into the vocabulary itself lets test
// values be shown as standard terms.
QUORLAN_NBE_DECLARE(, test::TB)
QUORLAN_NBE_DECLARE(, test::FlatTB)
QUORLAN_QUOTE_DECLARE(, test::TB, test::TB)
QUORLAN_QUOTE_DECLARE(, test::FlatTB, test::FlatTB)
QUORLAN_QUOTE_DECLARE(, test::TB, Builtin)
QUORLAN_QUOTE_DECLARE(, test::FlatTB, Builtin)
template Expr<Builtin> convertExprBuiltins<test::FlatTB, Builtin>(const Expr<test::FlatTB>&);
}  // namespace quorlan
