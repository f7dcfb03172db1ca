#include "Data/Builtin/Standard/Typing.hpp"

#include <initializer_list>
#include <unordered_map>

#include "Data/Builtin/Interface/Typing.hpp"
#include "Data/Builtin/Standard/Core.hpp"
#include "Data/Code/DSL.hpp"
#include "Data/DSL.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

namespace s = syntax;

namespace {

using platform::Overloaded;
using namespace dsl;
using D = DSLExpr<Builtin>;
using B = Builtin;

// ---- Constant pieces --------------------------------------------------------------------------

const D& type() {
  static const D t = type0<B>();
  return t;
}
const D& nat() {
  static const D n = tNat<B>();
  return n;
}
// Tensor Rat .(Nil {Nat}): a rank-0 rational tensor.
const D& scalar() {
  static const D x = tRatTensor(dimNil<B>());
  return x;
}
const D& natInDomainConstraint() {
  static const D c = builtin<B>(B{s::NatInDomainConstraint{}});
  return c;
}

// Type → … → Type with n explicit unnamed parameters, each of the given type.
D classOver(std::initializer_list<D> params) {
  D result = type();
  for (auto it = params.end(); it != params.begin();) result = arrow(*--it, result);
  return result;
}

// NatLit(T): (x : Nat) → .{{NatInDomainConstraint x T}} → T, the instance argument's x being the
// natural just bound.
D natLit(const D& target) {
  return forAllExpl<B>("x", nat(), [target](const D& x) {
    return irrelevantInstanceArrow(explicitApp(natInDomainConstraint(), {x, target}), target);
  });
}

// ---- The table --------------------------------------------------------------------------------

D typeOfCast(const s::BuiltinCast& c) {
  return std::visit(Overloaded{
                        [](const s::FromNat& n) -> D {
                          switch (n.domain) {
                            case s::FromNatDomain::FromNatToNat:
                              return natLit(nat());
                            case s::FromNatDomain::FromNatToIndex:
                              return forAllIrrelevantNat<B>("n", [](const D& size) { return natLit(tIndex(size)); });
                            case s::FromNatDomain::FromNatToRat:
                              break;
                          }
                          return natLit(scalar());
                        },
                        [](const s::FromRat&) { return arrow(scalar(), scalar()); },
                        [](const s::FromVectorToList&) {
                          return forAllTypes<B>([](const D& t) {
                            return forAllDim<B>(s::Relevant,
                                                [t](const D& d) { return typeOfVecLiteralCast(tList(t), t, d); });
                          });
                        },
                    },
                    c);
}

D typeOfTypeClass(const s::TypeClass& tc) {
  const D& t = type();
  return std::visit(Overloaded{
                        [&](const s::HasCompare&) { return classOver({t, t, t}); },
                        [&](const s::HasQuantifier&) { return classOver({t}); },
                        [&](const s::HasAdd&) { return classOver({t, t, t}); },
                        [&](const s::HasSub&) { return classOver({t, t, t}); },
                        [&](const s::HasMul&) { return classOver({t, t, t}); },
                        [&](const s::HasDiv&) { return classOver({t, t, t}); },
                        [&](const s::HasNeg&) { return classOver({t, t}); },
                        [&](const s::HasMap&) { return classOver({arrow(t, t)}); },
                        [&](const s::HasFold&) { return classOver({arrow(t, t)}); },
                        [&](const s::HasAt&) { return classOver({t, t, t}); },
                        [&](const s::HasForeach&) { return classOver({t, t, t}); },
                        [&](const s::HasNatLits&) { return classOver({t}); },
                        [&](const s::HasRatLits&) { return classOver({t}); },
                        // The container type, the element type, the size.
                        [&](const s::HasVecLits&) { return classOver({t, t, nat()}); },
                        // Shaped like `HasAt`: no operation or instance uses it.
                        [&](const s::HasQuantifierIn&) { return classOver({t, t, t}); },
                        // The element type, then the dimension list, irrelevant.
                        [&](const s::IsTensorType&) { return arrow(t, irrelevantArrow(tDims<B>(), t)); },
                        [&](const s::ValidParameterType&) { return classOver({t}); },
                        [&](const s::ValidPropertyType&) { return classOver({t}); },
                        [&](const s::ValidNetworkType&) { return classOver({t}); },
                        [&](const s::ValidNetworkTensorType&) { return classOver({t}); },
                        [&](const s::ValidDatasetType&) { return classOver({t}); },
                        [&](const s::ValidDatasetListElementType&) { return classOver({t}); },
                        [&](const s::ValidDatasetTensorElementType&) { return classOver({t}); },
                    },
                    tc);
}

D typeOfTypeClassOp(const s::TypeClassOp& op) {
  return std::visit(
      Overloaded{
          [](const s::FromNatTC&) {
            return forAllTypes<B>([](const D& t) { return instanceArrow(hasNatLits(t), natLit(t)); });
          },
          [](const s::FromRatTC&) {
            return forAllTypes<B>([](const D& t) { return instanceArrow(hasRatLits(t), arrow(scalar(), t)); });
          },
          [](const s::VecLiteralTC&) {
            return forAll<B>("tCont", type(), [](const D& tCont) {
              return forAll<B>("tElem", type(), [tCont](const D& tElem) {
                return forAllDim<B>(s::Relevant, [tCont, tElem](const D& d) {
                  return instanceArrow(hasVecLits(tCont, tElem, d), typeOfVecLiteralCast(tCont, tElem, d));
                });
              });
            });
          },
          [](const s::NegTC&) { return typeOfTCOp1<B>([](const D& a, const D& b) { return hasNeg(a, b); }); },
          [](const s::AddTC&) {
            return typeOfTCOp2<B>([](const D& a, const D& b, const D& c) { return hasAdd(a, b, c); });
          },
          [](const s::SubTC&) {
            return typeOfTCOp2<B>([](const D& a, const D& b, const D& c) { return hasSub(a, b, c); });
          },
          [](const s::MulTC&) {
            return typeOfTCOp2<B>([](const D& a, const D& b, const D& c) { return hasMul(a, b, c); });
          },
          [](const s::DivTC&) {
            return typeOfTCOp2<B>([](const D& a, const D& b, const D& c) { return hasDiv(a, b, c); });
          },
          [](const s::CompareTC& c) {
            return forAllTypeTriples<B>([op = c.op](const D& t1, const D& t2, const D& t3) {
              return instanceArrow(hasCompare(op, t1, t2, t3), arrow(t1, arrow(t2, t3)));
            });
          },
          [](const s::AtTC&) {
            return typeOfTCOp2<B>([](const D& a, const D& b, const D& c) { return hasAt(a, b, c); });
          },
          [](const s::MapTC&) {
            return forAll<B>("f", arrow(type(), type()),
                             [](const D& f) { return instanceArrow(hasMap(f), typeOfMap(f)); });
          },
          [](const s::FoldTC&) {
            return forAll<B>("f", arrow(type(), type()),
                             [](const D& f) { return instanceArrow(hasFold(f), typeOfFold(f)); });
          },
          [](const s::ForeachTC&) {
            return forAll<B>("A", type(), [](const D& a) {
              return forAll<B>("B", type(), [a](const D& b) {
                return forAll<B>("C", type(), [a, b](const D& c) {
                  return instanceArrow(hasForeach(a, b, c), arrow(arrow(b, c), a));
                });
              });
            });
          },
          [](const s::QuantifierTC& q) {
            return forAll<B>("A", type(), [q = q.quantifier](const D& a) {
              return instanceArrow(hasQuantifier(q, a), typeOfQuantifier(a));
            });
          },
          // The only operation whose leading binders are explicit.
          [](const s::TensorTypeTC&) {
            return forAllExpl<B>("t", type(), [](const D& t) {
              return pi<B>(Name("dims"), s::Explicit, s::Irrelevant, tDims<B>(),
                           [t](const D& dims) { return instanceArrow(isTensorType(t, dims), type()); });
            });
          },
      },
      op);
}

// {A : Type} → Nat → A → Type.
D typeOfNatInDomainConstraint() {
  return forAll<B>("A", type(), [](const D& a) { return arrow(nat(), arrow(a, type())); });
}

// The type of every builtin but a derived function, at provenance p, built from the table.
Expr<Builtin> buildType(const Provenance& p, const Builtin& b) {
  auto at = [&p](const D& type) { return fromDSL(p, type); };
  return std::visit(Overloaded{
                        [&](const s::BuiltinConstructor& c) { return at(typeOfBuiltinConstructor<B>(c)); },
                        [&](const s::BuiltinFunction& f) { return at(typeOfBuiltinFunction<B>(f)); },
                        [&](const s::BuiltinType& t) { return at(typeOfBuiltinType<B>(t)); },
                        [&](const s::BuiltinCast& c) { return at(typeOfCast(c)); },
                        [&](const s::DerivedFunction&) -> Expr<Builtin> {
                          s::developerError(platform::text("a derived function's type is its declaration's"));
                        },
                        [&](const s::TypeClass& tc) { return at(typeOfTypeClass(tc)); },
                        [&](const s::TypeClassOp& op) { return at(typeOfTypeClassOp(op)); },
                        [&](const s::NatInDomainConstraint&) { return at(typeOfNatInDomainConstraint()); },
                    },
                    b);
}

// ---- Types built once --------------------------------------------------------------------------

// Running the table's builders allocates their closures at every occurrence of a builtin, and an
// elaborated program types every occurrence. So the type of each builtin is built once per thread
// without provenance and copied with the provenance of each occurrence: one walk over a few nodes.
// Asked for at the empty provenance, the built type itself is returned, shared by every caller.

// Every node, argument and binder of `e` given provenance p. `e` is a builtin's type: applications
// are already flat, so rebuilding them node for node keeps the same shape.
Expr<Builtin> restamp(const Provenance& p, const Expr<Builtin>& e) {
  using E = Expr<Builtin>;
  switch (e.kind()) {
    case ExprKind::Universe:
      return E::Universe(p, e.asUniverse()->level);
    case ExprKind::UnsafeApp: {
      const auto& app = *e.asApp();
      std::vector<ExprArg<Builtin>> args;
      args.reserve(app.args.size());
      for (const auto& a : app.args) args.push_back(ExprArg<Builtin>{p, a.visibility, a.relevance, restamp(p, a.expr)});
      return E::UnsafeApp(restamp(p, app.fun), std::move(args));
    }
    case ExprKind::Pi: {
      const auto& pi = *e.asPi();
      ExprBinder<Builtin> binder{p, pi.binder.displayForm, pi.binder.visibility, pi.binder.relevance,
                                 restamp(p, pi.binder.type)};
      return E::Pi(p, std::move(binder), restamp(p, pi.result));
    }
    case ExprKind::Lam: {
      const auto& lam = *e.asLam();
      ExprBinder<Builtin> binder{p, lam.binder.displayForm, lam.binder.visibility, lam.binder.relevance,
                                 restamp(p, lam.binder.type)};
      return E::Lam(p, std::move(binder), restamp(p, lam.body));
    }
    case ExprKind::Builtin:
      return E::Builtin(p, e.asBuiltin()->builtin);
    case ExprKind::BoundVar:
      return E::BoundVar(p, e.asBoundVar()->ix);
    case ExprKind::Hole:
      return E::Hole(p, e.asHole()->name);
    default:
      break;
  }
  s::developerError(platform::text("unexpected node in a builtin's type: " + showExpr(e)));
}

// Literals carry their value, so each has a type of its own (a few nodes): they are not kept.
bool keepsItsType(const Builtin& b) {
  const auto* c = std::get_if<s::BuiltinConstructor>(&b);
  if (!c) return true;
  return std::holds_alternative<s::Nil>(*c) || std::holds_alternative<s::Cons>(*c) ||
         std::holds_alternative<s::UnitLiteral>(*c) || std::holds_alternative<s::VectorLiteral>(*c);
}

struct BuiltinHash {
  std::size_t operator()(const Builtin& b) const { return static_cast<std::size_t>(BuiltinTraits<Builtin>::hash(b)); }
};

Expr<Builtin> sharedType(const Provenance& p, const Builtin& b) {
  thread_local std::unordered_map<Builtin, Expr<Builtin>, BuiltinHash> built;
  auto it = built.find(b);
  if (it == built.end()) it = built.emplace(b, buildType(noProvenance, b)).first;
  if (p.isEmpty()) return it->second;
  return restamp(p, it->second);
}

}  // namespace

Expr<Builtin> typeStandardBuiltin(const DeclTypeLookup<Builtin>& decls, const Provenance& p, const Builtin& b) {
  if (const auto* d = std::get_if<s::DerivedFunction>(&b)) return decls.declType(s::identifierOf(*d));
  if (!keepsItsType(b)) return buildType(p, b);
  return sharedType(p, b);
}

}  // namespace quorlan
