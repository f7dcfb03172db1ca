#include "Data/Builtin/Standard/Typing.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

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
// without provenance and copied with the provenance of each occurrence. Asked for at the empty
// provenance, the built type itself is returned, shared by every caller.

// A builtin's type compiled into the steps that copy it at another provenance: its nodes in
// post-order, each step naming the earlier steps of its children. Equal subtrees (equal in every
// field, provenance aside: the built type has none) are one step, so a copy holds one node for
// them, as `{A B C : Type}` one `Type` and the three occurrences of a variable one variable: every
// node of the copy carries the same provenance, so the shared node is the same expression each
// place holds. A copy is one walk over the steps, each node built once with its children at hand.
//
// One kind of node is not copied but shared by every copy, without provenance: the class at the
// head of the type of an instance binder of the type's own binders (`HasAdd` in `{{HasAdd A B C}}`).
// Such a type is only ever the goal of an instance argument: the argument's meta takes it as its
// type, the constraint's origin keeps it, and the constraint evaluates it to a value, which keeps no
// provenance for a builtin; an instance argument given by hand is checked against it by inference
// and unification, which read it as a value as well, and print it, without provenance, in a
// message. A meta that stays unsolved and is generalised over takes, as its type, its constraint's
// goal read back from that value, so the head has no provenance there either way. And the
// application's own provenance, where one is asked for, is that of its arguments, which keep the
// occurrence's provenance: the empty one of the head adds nothing to it. Every instance goal of
// every occurrence then shares one node where it held one of its own, alive with the constraint.
class StampedType {
 public:
  explicit StampedType(Expr<Builtin> built) : built_(std::move(built)) {
    // The class at the head of each instance binder's type, along the binders of the type itself
    // (not inside their types), is shared.
    for (const Expr<Builtin>* rest = &built_; const auto* pi = rest->asPi(); rest = &pi->result)
      if (const auto* app = pi->binder.type.asApp(); app && s::isInstance(pi->binder.visibility) && app->fun.asBuiltin())
        asBuilt_.push_back(app->fun);
    add(built_);
    // A step's copy is moved into the last node that takes it and copied into the others.
    std::vector<std::size_t> last(steps_.size(), 0);
    for (std::size_t i = 0; i < children_.size(); ++i) last[children_[i]] = i;
    lastUse_.assign(children_.size(), false);
    for (std::size_t i = 0; i < children_.size(); ++i) lastUse_[i] = last[children_[i]] == i;
  }

  const Expr<Builtin>& built() const { return built_; }

  // Every node, argument and binder of the built type given provenance p. Each copy equals its
  // step's source but for provenances (its children are copies of the source's children or the
  // very nodes shared), so it takes the source's hash, loose bound and meta bit as they are.
  Expr<Builtin> at(const Provenance& p) const {
    using E = Expr<Builtin>;
    // The copies of the steps so far. Copying allocates nothing else but the nodes, so the buffer
    // is the thread's own, emptied before and after.
    thread_local std::vector<E> made;
    made.clear();
    made.reserve(steps_.size());
    for (const Step& step : steps_) {
      const E& e = step.source;
      std::size_t next = step.firstChild;
      if (step.asBuilt) {
        made.push_back(e);
        continue;
      }
      switch (e.kind()) {
        case ExprKind::Universe:
          made.push_back(E::Restamped(e, node::Universe<Builtin>{p, e.asUniverse()->level}));
          break;
        case ExprKind::UnsafeApp: {
          const auto& app = *e.asApp();
          E fun = take(made, next++);
          std::vector<ExprArg<Builtin>> args;
          args.reserve(app.args.size());
          for (const auto& a : app.args) args.push_back(ExprArg<Builtin>{p, a.visibility, a.relevance, take(made, next++)});
          made.push_back(E::Restamped(e, node::UnsafeApp<Builtin>{std::move(fun), std::move(args)}));
          break;
        }
        case ExprKind::Pi: {
          const auto& b = e.asPi()->binder;
          ExprBinder<Builtin> binder{p, b.displayForm, b.visibility, b.relevance, take(made, next)};
          made.push_back(E::Restamped(e, node::Pi<Builtin>{p, std::move(binder), take(made, next + 1)}));
          break;
        }
        case ExprKind::Lam: {
          const auto& b = e.asLam()->binder;
          ExprBinder<Builtin> binder{p, b.displayForm, b.visibility, b.relevance, take(made, next)};
          made.push_back(E::Restamped(e, node::Lam<Builtin>{p, std::move(binder), take(made, next + 1)}));
          break;
        }
        case ExprKind::Builtin:
          made.push_back(E::Restamped(e, node::Builtin<Builtin>{p, e.asBuiltin()->builtin}));
          break;
        case ExprKind::BoundVar:
          made.push_back(E::Restamped(e, node::BoundVar<Builtin>{p, e.asBoundVar()->ix}));
          break;
        case ExprKind::Hole:
          made.push_back(E::Restamped(e, node::Hole<Builtin>{p, e.asHole()->name}));
          break;
        default:
          s::developerError(platform::text("unexpected node in a builtin's type: " + showExpr(e)));
      }
    }
    E result = std::move(made.back());
    made.clear();
    return result;
  }

 private:
  struct Step {
    Expr<Builtin> source;      // the node whose fields, but provenance and children, the copy takes
    std::uint32_t firstChild;  // its children's steps, from here in `children_`
    std::uint32_t childCount;
    bool asBuilt;  // the node itself, shared by every copy
  };

  // The copy of the child named by entry i of `children_`: moved out at its last use.
  Expr<Builtin> take(std::vector<Expr<Builtin>>& made, std::size_t i) const {
    Expr<Builtin>& copy = made[children_[i]];
    if (lastUse_[i]) return std::move(copy);
    return copy;
  }

  // The step of `e`, added after those of its children unless an equal one exists.
  std::uint32_t add(const Expr<Builtin>& e) {
    std::vector<std::uint32_t> kids;
    switch (e.kind()) {
      case ExprKind::UnsafeApp: {
        const auto& app = *e.asApp();
        kids.push_back(add(app.fun));
        for (const auto& a : app.args) kids.push_back(add(a.expr));
        break;
      }
      case ExprKind::Pi:
        kids.push_back(add(e.asPi()->binder.type));
        kids.push_back(add(e.asPi()->result));
        break;
      case ExprKind::Lam:
        kids.push_back(add(e.asLam()->binder.type));
        kids.push_back(add(e.asLam()->body));
        break;
      default:
        break;
    }
    for (std::uint32_t i = 0; i < steps_.size(); ++i)
      if (sameStep(steps_[i], e, kids)) return i;
    steps_.push_back(Step{e, static_cast<std::uint32_t>(children_.size()), static_cast<std::uint32_t>(kids.size()),
                          keptAsBuilt(e)});
    children_.insert(children_.end(), kids.begin(), kids.end());
    return static_cast<std::uint32_t>(steps_.size() - 1);
  }

  // Whether `step` copies to the same expression as `e` with children `kids`: the same fields
  // exactly (visibilities with their flags, binders with their display forms) and the same steps
  // for children.
  bool sameStep(const Step& step, const Expr<Builtin>& e, const std::vector<std::uint32_t>& kids) const {
    const Expr<Builtin>& src = step.source;
    if (src.kind() != e.kind() || step.asBuilt != keptAsBuilt(e) || step.childCount != kids.size() ||
        !std::equal(kids.begin(), kids.end(), children_.begin() + step.firstChild))
      return false;
    auto sameBinder = [](const ExprBinder<Builtin>& a, const ExprBinder<Builtin>& b) {
      return a.displayForm == b.displayForm && a.visibility == b.visibility && a.relevance == b.relevance;
    };
    switch (e.kind()) {
      case ExprKind::Universe:
        return src.asUniverse()->level == e.asUniverse()->level;
      case ExprKind::UnsafeApp:
        return std::equal(src.asApp()->args.begin(), src.asApp()->args.end(), e.asApp()->args.begin(),
                          [](const ExprArg<Builtin>& a, const ExprArg<Builtin>& b) {
                            return a.visibility == b.visibility && a.relevance == b.relevance;
                          });
      case ExprKind::Pi:
        return sameBinder(src.asPi()->binder, e.asPi()->binder);
      case ExprKind::Lam:
        return sameBinder(src.asLam()->binder, e.asLam()->binder);
      case ExprKind::Builtin:
        return src.asBuiltin()->builtin == e.asBuiltin()->builtin;
      case ExprKind::BoundVar:
        return src.asBoundVar()->ix == e.asBoundVar()->ix;
      case ExprKind::Hole:
        return src.asHole()->name == e.asHole()->name;
      default:
        return false;
    }
  }

  // Whether `e` is a node of the built type that every copy shares.
  bool keptAsBuilt(const Expr<Builtin>& e) const {
    return std::any_of(asBuilt_.begin(), asBuilt_.end(), [&](const Expr<Builtin>& k) { return k.sameNode(e); });
  }

  Expr<Builtin> built_;
  std::vector<Expr<Builtin>> asBuilt_;
  std::vector<Step> steps_;
  std::vector<std::uint32_t> children_;
  std::vector<bool> lastUse_;  // for each entry of `children_`: its step's last use
};

// The builtin whose kept type `b` takes: `b` itself; for a natural or an index literal, whose type
// does not depend on its value, the literal 0, so that one type serves every value; none for a
// tensor literal, whose type holds its shape (a few nodes built for each literal).
const Builtin* typeKey(const Builtin& b) {
  const auto* c = std::get_if<s::BuiltinConstructor>(&b);
  if (!c) return &b;
  if (std::holds_alternative<s::NatLiteral>(*c)) {
    static const Builtin nat{s::BuiltinConstructor{s::NatLiteral{0}}};
    return &nat;
  }
  if (std::holds_alternative<s::IndexLiteral>(*c)) {
    static const Builtin index{s::BuiltinConstructor{s::IndexLiteral{0}}};
    return &index;
  }
  const bool tensorLiteral = std::holds_alternative<s::BoolTensorLiteral>(*c) ||
                             std::holds_alternative<s::NatTensorLiteral>(*c) ||
                             std::holds_alternative<s::RatTensorLiteral>(*c);
  return tensorLiteral ? nullptr : &b;
}

// The kept types, by builtin: a builtin's two alternative indices pick its row, which holds the
// few builtins that differ only in what they carry (a comparison's operator, a cast's domain).
// Finding a type is two index reads and a comparison or two.
class KeptTypes {
 public:
  const StampedType& of(const Builtin& b) {
    std::vector<std::pair<Builtin, StampedType>>& row = rows_[rowOf(b)];
    for (const auto& entry : row)
      if (entry.first == b) return entry.second;
    row.emplace_back(b, StampedType(buildType(noProvenance, b)));
    return row.back().second;
  }

 private:
  static constexpr std::size_t maxInner = 64;  // above the alternatives of every group of builtins
  static std::size_t rowOf(const Builtin& b) {
    const std::size_t inner =
        std::visit(Overloaded{[](const s::NatInDomainConstraint&) -> std::size_t { return 0; },
                              [](const auto& group) -> std::size_t { return group.index(); }},
                   b);
    return b.index() * maxInner + inner;
  }
  static_assert(std::variant_size_v<s::BuiltinFunction> <= maxInner && std::variant_size_v<s::TypeClass> <= maxInner &&
                std::variant_size_v<s::TypeClassOp> <= maxInner && std::variant_size_v<s::BuiltinConstructor> <= maxInner);

  std::vector<std::vector<std::pair<Builtin, StampedType>>> rows_ =
      std::vector<std::vector<std::pair<Builtin, StampedType>>>(std::variant_size_v<Builtin> * maxInner);
};

Expr<Builtin> sharedType(const Provenance& p, const Builtin& b) {
  thread_local KeptTypes kept;
  const StampedType& type = kept.of(b);
  if (p.isEmpty()) return type.built();
  return type.at(p);
}

}  // namespace

Expr<Builtin> typeStandardBuiltin(const DeclTypeLookup<Builtin>& decls, const Provenance& p, const Builtin& b) {
  if (const auto* d = std::get_if<s::DerivedFunction>(&b)) return decls.declType(s::identifierOf(*d));
  const Builtin* key = typeKey(b);
  if (!key) return buildType(p, b);
  return sharedType(p, *key);
}

}  // namespace quorlan
