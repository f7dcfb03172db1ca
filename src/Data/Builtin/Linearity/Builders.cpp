/*
 * Gives builtins their linearity types and supplies the evaluation and blocking rules of the
 * linearity vocabulary. The builders return deferred DSL values; typeLinearityBuiltin picks one by
 * the kind of builtin and runs it at a provenance to get a real expression. In these types a
 * linearity takes the place of an ordinary type, and relations between linearities are passed as
 * irrelevant instance arguments for a solver to settle. Iterate is the one function given a
 * reduction rule, since the type of a vector or stack literal is itself written as an Iterate over
 * the literal's length.
 */
#include "Data/Builtin/Linearity/Builders.hpp"

#include <utility>

#include "Data/Builtin/Interface/ArgsImpl.hpp"
#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Interface/EvalImpl.hpp"
#include "Data/Code/DSLImpl.hpp"
#include "Data/Code/InterfaceImpl.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::dsl {
// The header passes extern as the first argument. It is empty here, so this translation unit holds
// the instantiation to which those extern declarations refer.
QUORLAN_DSL_DECLARE(, quorlan::LinearityBuiltin)
}  // namespace quorlan::dsl

// Only `Iterate` evaluates in this vocabulary: its rule and what the rule reads, and no more (the
// whole evaluation and access families need groups this vocabulary does not have).
namespace quorlan {
template const Accessor<Value<LinearityBuiltin>, std::int64_t>& accessNatLiteral<Value<LinearityBuiltin>>();
template const Accessor<Value<LinearityBuiltin>, IterateArgs<Value<LinearityBuiltin>>>&
accessIterate<Value<LinearityBuiltin>>();
template struct IsArgs<IterateArgs<Value<LinearityBuiltin>>>;
template Value<LinearityBuiltin> evalIterate<LinearityBuiltin>(Logger&, const EvalApp<LinearityBuiltin>&,
                                                               const IterateArgs<Value<LinearityBuiltin>>&);
}  // namespace quorlan

namespace quorlan::linearity {

namespace s = syntax;
using namespace dsl;
using B = LinearityBuiltin;
using D = LinDSL;
using platform::Overloaded;

// ---- Builders -----------------------------------------------------------------------------------

D tLin() { return type0<B>(); }

D constant() { return dsl::builtin<B>(B(Linearity{Constant{}})); }

D linear() {
  // The proof needs the provenance at which the expression is run, which is known only then, so
  // this is written as a raw DSL function and not with dsl::builtin. The level is ignored because
  // the node contains no bound variable.
  return DSL<B>([](const Provenance& p, Lv) {
    return Expr<B>::Builtin(p, B(Linearity{Linear{quantifiedVariableProof(p, "")}}));
  });
}

D linearityRelation(const LinearityRelation& r, const std::vector<D>& args) {
  return explicitApp<B>(dsl::builtin<B>(B(r)), args);
}

D maxLinearity(const D& a, const D& b, const D& c) { return linearityRelation(MaxLinearity{}, {a, b, c}); }
// The provenance m is stored in the relation when the builder is called, so it stays the same
// wherever the expression is later run.
D mulLinearity(const Provenance& m, const D& a, const D& b, const D& c) {
  return linearityRelation(MulLinearity{m}, {a, b, c});
}
D divLinearity(const Provenance& m, const D& a, const D& b, const D& c) {
  return linearityRelation(DivLinearity{m}, {a, b, c});
}
D powLinearity(const Provenance& m, const D& a, const D& b, const D& c) {
  return linearityRelation(PowLinearity{m}, {a, b, c});
}
D quantLinearity(Quantifier q, const D& a, const D& b) { return linearityRelation(QuantifierLinearity{q}, {a, b}); }

D forAllLinearities(const std::function<D(const D&)>& body) { return forAll<B>("l", tLin(), body); }

D forAllLinearityTriples(const std::function<D(const D&, const D&, const D&)>& body) {
  // Each closure copies body and the variables bound so far, so the innermost one can call body
  // with all three without relying on an outer frame.
  return forAll<B>("l1", tLin(), [body](const D& l1) {
    return forAll<B>("l2", tLin(), [body, l1](const D& l2) {
      return forAll<B>("l3", tLin(), [body, l1, l2](const D& l3) { return body(l1, l2, l3); });
    });
  });
}

// ---- The typing table ---------------------------------------------------------------------------

namespace {

// {{R}} -> rest: a relation argument.
D relationArg(const D& relation, const D& rest) { return irrelevantInstanceArrow<B>(relation, rest); }

// forall {l1} {l2} {l3} . {{R l1 l2 l3}} -> l1 -> l2 -> l3, R built from the three variables.
D relationTriple(const std::function<D(const D&, const D&, const D&)>& relation) {
  // The relation has to sit inside the three binders because it mentions their variables. It comes
  // before the explicit arguments, and l3 is tied to l1 and l2 by nothing else.
  return forAllLinearityTriples([relation](const D& l1, const D& l2, const D& l3) {
    return relationArg(relation(l1, l2, l3), arrow<B>(l1, arrow<B>(l2, l3)));
  });
}

D maxTriple() { return relationTriple([](const D& a, const D& b, const D& c) { return maxLinearity(a, b, c); }); }

// forall {n : Constant} . Iterate {Type0} (λ f . λ e . forall {l} {l_max} .
//   {{MaxLinearity e l l_max}} -> l -> f l_max) n Constant
D vectorLiteralType() {
  return forAll<B>("n", constant(), [](const D& n) {
    // One step consumes one element: e is the linearity accumulated so far, l that of the element
    // and l_max their join, which is handed to f as the new accumulator. With n = 2 this unfolds
    // to {{Max Constant l l_max}} -> l -> {{Max l_max l' l_max'}} -> l' -> l_max', leaving out the
    // binders.
    D step = explLam<B>("f", arrow<B>(tLin(), tLin()), [](const D& f) {
      return explLam<B>("e", tLin(), [f](const D& e) {
        return forAll<B>("l", tLin(), [f, e](const D& l) {
          return forAll<B>("l_max", tLin(), [f, e, l](const D& lMax) {
            return relationArg(maxLinearity(e, l, lMax), arrow<B>(l, explicitApp<B>(f, {lMax})));
          });
        });
      });
    });
    // The type argument of Iterate is Type0 because the iteration computes a type, not a value.
    D iterate = implicitApp<B>(dsl::builtin<B>(B(LinearityFunction{s::Iterate{}})), {type0<B>()});
    // The accumulator starts at Constant, so a literal without elements ends up Constant.
    return explicitApp<B>(iterate, {step, n, constant()});
  });
}

D typeOfConstructor(const s::BuiltinConstructor& c) {
  // Cons joins the linearities of its two arguments, and a vector literal those of its elements.
  // Nil and the other literals take no arguments whose linearity could matter, so they fall
  // through to Constant.
  if (std::holds_alternative<s::Cons>(c)) return maxTriple();
  if (std::holds_alternative<s::VectorLiteral>(c)) return vectorLiteralType();
  return constant();
}

D typeOfFunction(const Provenance& p, const s::BuiltinFunction& f) {
  // The parameter make is taken by value, so a builder name such as mulLinearity decays to a
  // function pointer. The inner closure copies both it and p, and so does not hold on to the
  // reference captured outside.
  auto withRelation = [&p](auto make) {
    return relationTriple([p, make](const D& a, const D& b, const D& c) { return make(p, a, b, c); });
  };
  // A handler that names its function type is preferred over the generic one at the end. A
  // function added to the variant without its own handler therefore compiles and silently gets the
  // max type.
  return std::visit(
      Overloaded{
          [](const s::Not&) { return forAllLinearities([](const D& l) { return arrow<B>(l, l); }); },
          [](const s::Neg&) { return forAllLinearities([](const D& l) { return arrow<B>(l, l); }); },
          [&](const s::Mul&) { return withRelation(mulLinearity); },
          [&](const s::Div&) { return withRelation(divLinearity); },
          [&](const s::PowRat&) { return withRelation(powLinearity); },
          [&](const s::ReduceMulRatTensor&) {
            return forAllLinearityTriples([p](const D& l1, const D& l2, const D& l3) {
              return forAll<B>("l", tLin(), [p, l1, l2, l3](const D& l) {
                return relationArg(mulLinearity(p, l2, l2, l3),
                                   relationArg(mulLinearity(p, l1, l3, l), arrow<B>(l1, arrow<B>(l2, l3))));
              });
            });
          },
          [](const s::QuantifyRatTensor& q) {
            // The quantifier from the payload is stored in the relation, so different quantifiers
            // ask for different constraints.
            return forAll<B>("f", tLin(), [q](const D& fn) {
              return forAll<B>("A", tLin(), [q, fn](const D& a) {
                return relationArg(quantLinearity(q.quantifier, fn, a), arrow<B>(fn, a));
              });
            });
          },
          [](const s::If&) {
            return forAllLinearityTriples([](const D& l1, const D& l2, const D& l3) {
              return forAll<B>("l", tLin(), [l1, l2, l3](const D& l) {
                // Two binders share the name "l". The bodies refer to the variables handed to
                // their closures, so l and lOut stay apart. The branches l2 and l3 are joined into
                // l, and l is then joined with the condition's l1 into lOut.
                return forAll<B>("l", tLin(), [l1, l2, l3, l](const D& lOut) {
                  return relationArg(maxLinearity(l1, l, lOut),
                                     relationArg(maxLinearity(l2, l3, l),
                                                 arrow<B>(l1, arrow<B>(l2, arrow<B>(l3, lOut)))));
                });
              });
            });
          },
          [](const s::StackTensor&) { return vectorLiteralType(); },
          [](const s::ConstTensor&) {
            // The dimensions argument has to be Constant, and the tensor takes over the linearity
            // of its fill value.
            return forAllLinearities([](const D& l) { return arrow<B>(l, arrow<B>(constant(), l)); });
          },
          [](const s::Iterate&) {
            D stepType = arrow<B>(arrow<B>(tLin(), tLin()), arrow<B>(tLin(), tLin()));
            return arrow<B>(stepType, arrow<B>(constant(), tLin()));
          },
          [](const s::ForeachTensor&) {
            // The index passed to the body is Constant, so the result is exactly as linear as the
            // body.
            return forAllLinearities([](const D& l) { return arrow<B>(arrow<B>(constant(), l), l); });
          },
          [](const s::ForeachVector&) {
            return forAllLinearities([](const D& l) { return arrow<B>(arrow<B>(constant(), l), l); });
          },
          [](const s::FoldList&) {
            return forAllLinearityTriples([](const D& l1, const D& l2, const D& l3) {
              return relationArg(maxLinearity(l1, l2, l3),
                                 arrow<B>(arrow<B>(l1, arrow<B>(l2, l3)), arrow<B>(l1, arrow<B>(l2, l3))));
            });
          },
          [](const s::MapList&) {
            return forAll<B>("l", tLin(), [](const D& l) {
              return forAll<B>("l", tLin(), [l](const D& l2) { return arrow<B>(arrow<B>(l, l2), arrow<B>(l, l2)); });
            });
          },
          // And, Or, Implies, the comparisons, the boolean reductions, lookups, Add, Sub, Min, Max
          // and the other rational reductions.
          [](const auto&) { return maxTriple(); },
      },
      f);
}

// Type0 -> ... -> Type0 with n explicit arguments.
D typeFunction(int n) {
  // Builds from the result outwards: n = 2 gives Type0 -> Type0 -> Type0, and n = 0 gives Type0
  // itself.
  D out = tLin();
  for (int i = 0; i < n; ++i) out = arrow<B>(tLin(), out);
  return out;
}

D typeOfRelation(const LinearityRelation& r) {
  // The count is that of the linearities a relation is applied to. Max, mul, div and pow take two
  // inputs and a result and share the generic handler, so the table has to change together with
  // the argument lists of the builders above.
  return std::visit(Overloaded{
                        [](const FunctionLinearity&) { return typeFunction(2); },
                        [](const QuantifierLinearity&) {
                          return arrow<B>(arrow<B>(tLin(), tLin()), arrow<B>(tLin(), tLin()));
                        },
                        [](const auto&) { return typeFunction(3); },
                    },
                    r);
}

}  // namespace

// The provenance p serves twice: typeOfFunction stores it in relations that carry one, and fromDSL
// stamps it on the nodes it creates. A linearity is itself typed by Type0, which is what lets it
// stand where a type is expected.
Expr<B> typeLinearityBuiltin(const Provenance& p, const B& b) {
  D type = std::visit(Overloaded{
                          [](const LinearityConstructor& c) { return typeOfConstructor(c.constructor); },
                          [&p](const LinearityFunction& f) { return typeOfFunction(p, f.function); },
                          [](const Linearity&) { return tLin(); },
                          [](const LinearityRelation& r) { return typeOfRelation(r); },
                      },
                      b.value);
  return fromDSL<B>(p, type);
}

}  // namespace quorlan::linearity

namespace quorlan {

using namespace linearity;

// The declaration lookup is not needed, because the type follows from the builtin and the
// provenance alone.
Expr<LinearityBuiltin> TypableBuiltinTraits<LinearityBuiltin>::typeBuiltin(const DeclTypeLookup<LinearityBuiltin>&,
                                                                           const Provenance& p,
                                                                           const LinearityBuiltin& b) {
  return typeLinearityBuiltin(p, b);
}

builtin::EvalScheme<LinearityBuiltin> NormalisableBuiltinTraits<LinearityBuiltin>::evalScheme(const LinearityBuiltin& b) {
  const auto* f = std::get_if<LinearityFunction>(&b.value);
  // The null test has to come first: f is null for constructors, linearities and relations, and
  // these have no evaluation rule either.
  if (!f || !std::holds_alternative<syntax::Iterate>(f->function)) return builtin::None{};
  return nonSimpleScheme<IterateArgs<Value<LinearityBuiltin>>>(
      [](Logger& logger, const EvalApp<LinearityBuiltin>& evalApp, const IterateArgs<Value<LinearityBuiltin>>& args) {
        return evalIterate<LinearityBuiltin>(logger, evalApp, args);
      });
}

builtin::BlockingStatus BuiltinBlockingTraits<LinearityBuiltin>::blockingStatus(const LinearityBuiltin& b,
                                                                              const Spine<LinearityBuiltin>& spine) {
  // Only functions can be waiting for an argument in the spine. The other kinds of builtin are
  // already values here, whatever they are applied to.
  if (const auto* f = std::get_if<LinearityFunction>(&b.value))
    return functionBlockingStatus<LinearityBuiltin>(f->function, spine);
  return builtin::DoesNotReduce{};
}

}  // namespace quorlan
