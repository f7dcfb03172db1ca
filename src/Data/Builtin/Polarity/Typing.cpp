// The polarity typing table: the polarity type of every builtin of the polarity vocabulary.
//
// A rule binds one polarity variable per argument and one for the result, demands the relation
// between them as an instance argument, and gives the builtin the function type from the argument
// polarities to the result polarity. Arithmetic never mixes with quantifiers: its operands and
// results are `Unquantified`.

#include <variant>

#include "Data/Builtin/Polarity/Builders.hpp"
#include "Data/Builtin/Polarity/Typable.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace {

namespace s = syntax;
using namespace dsl;
using namespace polarity;
using B = PolarityBuiltin;
using platform::Overloaded;

// {{R}} -> rest: a relation argument.
PolExpr relationArg(const PolExpr& relation, const PolExpr& rest) { return irrelevantInstanceArrow<B>(relation, rest); }

// forall {p1} {p2} {p3} . {{R p1 p2 p3}} -> p1 -> p2 -> p3.
PolExpr relationTriple(PolExpr (*relation)(const PolExpr&, const PolExpr&, const PolExpr&)) {
  return forAllPolarityTriples([relation](const PolExpr& p1, const PolExpr& p2, const PolExpr& p3) {
    return relationArg(relation(p1, p2, p3), arrow<B>(p1, arrow<B>(p2, p3)));
  });
}

PolExpr maxTriple() { return relationTriple(maxPolarity); }

// Unquantified -> ... -> Unquantified with n explicit arguments.
PolExpr unquantifiedFunction(int n) {
  PolExpr out = unquantified();
  for (int i = 0; i < n; ++i) out = arrow<B>(unquantified(), out);
  return out;
}

// forall {n : Unquantified} . Iterate {Type0} (λ (f : Type0 -> Type0) . λ (e : Type0) .
//   forall {p} {p_max} . {{MaxPolarity e p p_max}} -> p -> f p_max) n Unquantified
PolExpr vectorLiteralType() {
  return forAll<B>("n", unquantified(), [](const PolExpr& n) {
    PolExpr step = explLam<B>("f", arrow<B>(tPol(), tPol()), [](const PolExpr& f) {
      return explLam<B>("e", tPol(), [f](const PolExpr& e) {
        return forAll<B>("p", tPol(), [f, e](const PolExpr& p) {
          return forAll<B>("p_max", tPol(), [f, e, p](const PolExpr& pMax) {
            return relationArg(maxPolarity(e, p, pMax), arrow<B>(p, explicitApp<B>(f, {pMax})));
          });
        });
      });
    });
    PolExpr iterate = implicitApp<B>(dsl::builtin<B>(B{PolarityFunction{s::Iterate{}}}), {tPol()});
    return explicitApp<B>(iterate, {step, n, unquantified()});
  });
}

PolExpr typeOfConstructor(const s::BuiltinConstructor& c) {
  if (std::holds_alternative<s::Cons>(c)) return maxTriple();
  if (std::holds_alternative<s::VectorLiteral>(c)) return vectorLiteralType();
  return unquantified();
}

PolExpr typeOfFunction(const Provenance& p, const s::BuiltinFunction& f) {
  auto arithmetic = [](const auto&) { return unquantifiedFunction(2); };
  return std::visit(
      Overloaded{
          [](const s::Not&) {
            return forAllPolarityPairs([](const PolExpr& p1, const PolExpr& p2) {
              return relationArg(negPolarity(p1, p2), arrow<B>(p1, p2));
            });
          },
          [](const s::Implies&) { return relationTriple(impliesPolarity); },
          [&p](const s::QuantifyRatTensor& q) {
            return forAll<B>("f", tPol(), [p, q](const PolExpr& fn) {
              return forAll<B>("A", tPol(), [p, q, fn](const PolExpr& a) {
                return relationArg(quantifierPolarity(p, q.quantifier, fn, a), arrow<B>(fn, a));
              });
            });
          },
          [](const s::If&) {
            return forAllPolarityTriples([](const PolExpr& p1, const PolExpr& p2, const PolExpr& p3) {
              return forAll<B>("p", tPol(), [p1, p2, p3](const PolExpr& r) {
                return relationArg(ifPolarity(p1, p2, p3, r), arrow<B>(p1, arrow<B>(p2, arrow<B>(p3, r))));
              });
            });
          },
          [&](const s::Add& x) { return arithmetic(x); },
          [&](const s::Mul& x) { return arithmetic(x); },
          [&](const s::Sub& x) { return arithmetic(x); },
          [&](const s::Div& x) { return arithmetic(x); },
          [&](const s::Min& x) { return arithmetic(x); },
          [&](const s::Max& x) { return arithmetic(x); },
          [&](const s::PowRat& x) { return arithmetic(x); },
          [&](const s::ReduceAddRatTensor& x) { return arithmetic(x); },
          [&](const s::ReduceMulRatTensor& x) { return arithmetic(x); },
          [&](const s::ReduceMinRatTensor& x) { return arithmetic(x); },
          [&](const s::ReduceMaxRatTensor& x) { return arithmetic(x); },
          [](const s::Neg&) { return unquantifiedFunction(1); },
          [](const s::StackTensor&) { return vectorLiteralType(); },
          [](const s::ConstTensor&) {
            return forAllPolarities([](const PolExpr& q) { return arrow<B>(q, arrow<B>(unquantified(), q)); });
          },
          [](const s::Iterate&) {
            PolExpr stepType = arrow<B>(arrow<B>(tPol(), tPol()), arrow<B>(tPol(), tPol()));
            return arrow<B>(stepType, arrow<B>(unquantified(), tPol()));
          },
          [](const s::ForeachTensor&) {
            return forAllPolarities([](const PolExpr& q) { return arrow<B>(arrow<B>(unquantified(), q), q); });
          },
          [](const s::ForeachVector&) {
            return forAllPolarities([](const PolExpr& q) { return arrow<B>(arrow<B>(unquantified(), q), q); });
          },
          // The function's first argument is p2, its second p1.
          [](const s::FoldList&) {
            return forAllPolarityTriples([](const PolExpr& p1, const PolExpr& p2, const PolExpr& p3) {
              return relationArg(maxPolarity(p1, p2, p3),
                                 arrow<B>(arrow<B>(p1, arrow<B>(p2, p3)), arrow<B>(p2, arrow<B>(p1, p3))));
            });
          },
          // Both binders display as "p".
          [](const s::MapList&) {
            return forAll<B>("p", tPol(), [](const PolExpr& a) {
              return forAll<B>("p", tPol(), [a](const PolExpr& b) { return arrow<B>(arrow<B>(a, b), arrow<B>(a, b)); });
            });
          },
          // And, Or, the comparisons, the boolean reductions and the lookups.
          [](const auto&) { return maxTriple(); },
      },
      f);
}

// Type0 -> ... -> Type0 with n explicit arguments.
PolExpr typeFunction(int n) {
  PolExpr out = tPol();
  for (int i = 0; i < n; ++i) out = arrow<B>(tPol(), out);
  return out;
}

PolExpr typeOfRelation(const PolarityRelation& r) {
  return std::visit(Overloaded{
                        [](const QuantifierPolarity&) {
                          return arrow<B>(arrow<B>(tPol(), tPol()), arrow<B>(tPol(), tPol()));
                        },
                        [](const NegPolarity&) { return typeFunction(2); },
                        [](const AddPolarity&) { return typeFunction(2); },
                        [](const FunctionPolarity&) { return typeFunction(2); },
                        [](const IfPolarity&) { return typeFunction(4); },
                        // Implies and Max.
                        [](const auto&) { return typeFunction(3); },
                    },
                    r);
}

}  // namespace

Expr<PolarityBuiltin> typePolarityBuiltin(const Provenance& p, const PolarityBuiltin& b) {
  PolExpr type = std::visit(Overloaded{
                                [](const PolarityConstructor& c) { return typeOfConstructor(c.constructor); },
                                [&p](const PolarityFunction& f) { return typeOfFunction(p, f.function); },
                                [](const Polarity&) { return tPol(); },
                                [](const PolarityRelation& r) { return typeOfRelation(r); },
                            },
                            b);
  return fromDSL<B>(p, type);
}

bool isPolarityBuiltinConstructor(const PolarityBuiltin& b) { return !std::holds_alternative<PolarityFunction>(b); }

}  // namespace quorlan
