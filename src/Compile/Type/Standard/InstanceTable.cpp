/*
 * Builds the table of type class instances for the standard vocabulary and the database made from
 * it. Each row starts as a telescope of binders, a head saying which constraint it answers, and a
 * body giving the solution. `row` closes the head with `Pi`s and the body with `Lam`s over that
 * same telescope, through `bindFrom`, and hands both to `mkCandidate`. `buildCandidates` lists the
 * rows, and the two public functions build their results once, on first use, the database from the
 * candidate list.
 */
#include "Compile/Type/Standard/InstanceTable.hpp"

#include <functional>
#include <optional>
#include <utility>

#include "Compile/Type/Constraint/Core.hpp"
#include "Data/Builtin/Standard/Core.hpp"
#include "Data/Builtin/Standard/Printable.hpp"
#include "Data/Code/DSL.hpp"
#include "Data/DSL.hpp"

namespace quorlan::typecheck {

namespace {

namespace s = syntax;
using namespace dsl;
using B = Builtin;
using D = DSLExpr<B>;
using Vars = std::vector<D>;
using Build = std::function<D(const Vars&)>;

// ---- Telescopes ---------------------------------------------------------------------------------

// One binder of a candidate's telescope; its type may use the variables bound before it.
struct TeleBinder {
  // Empty for instance binders, which are not given a name.
  std::optional<Name> name;
  Visibility visibility;
  Relevance relevance;
  // Receives the variables of the earlier binders in order, so the third binder of `{t} {d} {{C}}`
  // sees `t` as `v[0]` and `d` as `v[1]`, and may index no further.
  Build type;
};
using Telescope = std::vector<TeleBinder>;

// For types that mention no earlier variable: the callback ignores its argument and returns the
// same type each time.
TeleBinder implicitBinder(const Name& name, Relevance r, D type) {
  return TeleBinder{name, s::Implicit(false), r, [type](const Vars&) { return type; }};
}
// {t : Type}
TeleBinder typeBinder() { return implicitBinder("t", s::Relevant, type0<B>()); }
// .{name : Nat} or {name : Nat}
TeleBinder natBinder(const Name& name, Relevance r) { return implicitBinder(name, r, tNat<B>()); }
// .{ds : List Nat}
TeleBinder dimsBinder() { return implicitBinder("ds", s::Irrelevant, tDims<B>()); }
// .{{C}}, C built from the variables bound so far.
TeleBinder instanceBinder(Build goal) { return TeleBinder{std::nullopt, s::Instance(false), s::Irrelevant, std::move(goal)}; }

// Binders `from`.. of the telescope around `inner`, as `Pi`s (the head) or as `Lam`s (the
// solution). A lambda copies the binder its `Pi` would have, so a head and its solution bind alike.
D bindFrom(bool asLambdas, const Telescope& tele, std::size_t from, const Vars& vars, const Build& inner) {
  // All binders are in place, so `vars` holds one variable per binder and `inner` can use each
  // index of the telescope.
  if (from == tele.size()) return inner(vars);
  const TeleBinder& b = tele[from];
  // The callback captures the telescope, variables and builder by value, so it does not depend on
  // the caller's temporaries when it runs. It extends a copy of `vars`, leaving the outer list
  // unchanged.
  D piNode = pi<B>(b.name, b.visibility, b.relevance, b.type(vars), [asLambdas, tele, from, vars, inner](const D& x) {
    Vars next = vars;
    next.push_back(x);
    return bindFrom(asLambdas, tele, from + 1, next, inner);
  });
  if (!asLambdas) return piNode;
  // The body of `piNode` came from the same recursion with `asLambdas` set, so the inner binders
  // are lambdas already and only the outermost node is rebuilt. The conversion waits until the
  // provenance and level are known, and relies on `pi` yielding a `Pi` node.
  return DSL<B>([piNode](const Provenance& p, Lv level) {
    Expr<B> e = piNode.unDSL(p, level);
    const auto* node = e.asPi();
    return Expr<B>::Lam(node->provenance, node->binder, node->result);
  });
}

// Head and body index one telescope: `v[0]` in the head and `v[0]` in the body are the same
// binder. Reordering binders means renumbering both.
InstanceCandidate<B> row(const Telescope& tele, const Build& head, const Build& body, bool isDefault = false) {
  return mkCandidate<B>(bindFrom(false, tele, 0, {}, head), bindFrom(true, tele, 0, {}, body), isDefault);
}
// With an empty telescope `bindFrom` returns at once, so head and body stay without binders.
InstanceCandidate<B> closedRow(D head, D body, bool isDefault = false) {
  return row({}, [head](const Vars&) { return head; }, [body](const Vars&) { return body; }, isDefault);
}

// ---- Pieces -------------------------------------------------------------------------------------

D scalar() { return tRatTensor<B>(dimNil<B>()); }
// A scalar is a tensor with no dimensions, distinct from the bare element types `tBool` and
// `tRat`, which the table uses only as elements of tensors.
D boolScalar() { return tBoolTensor<B>(dimNil<B>()); }
D unitType() { return tUnit<B>(); }
D unitLiteral() { return unitLit<B>(); }
D ratTensor(const D& ds) { return tRatTensor<B>(ds); }
D function(const s::BuiltinFunction& f) { return builtinFunction<B>(f); }
D cast(const s::BuiltinCast& c) { return builtinCast(c); }
// f {a1} .. {an}: implicit relevant arguments.
D implicitArgs(const D& f, const std::vector<D>& args) { return implicitApp<B>(f, args); }
// f {.a}: one implicit irrelevant argument.
D withIrrelevantDims(const D& f, const D& ds) { return implicitIrrelevantApp<B>(f, {ds}); }
D validNonInferable(const D& t) { return validNonInferableParameterType<B>(t); }

// .{ds : List Nat} → C (Tensor Rat .ds)^arity, solved by `op` {.ds}.
InstanceCandidate<B> ratTensorRow(std::function<D(const D&)> head, const s::BuiltinFunction& op) {
  // With `ds` empty this covers rational scalars too, so they need no row of their own. The heads
  // passed in repeat one type, so operands and result share a shape.
  return row({dimsBinder()}, [head](const Vars& v) { return head(ratTensor(v[0])); },
             [op](const Vars& v) { return withIrrelevantDims(function(op), v[0]); });
}

std::vector<InstanceCandidate<B>> buildCandidates() {
  auto listElem = [](const D& t) { return validDatasetListElementType<B>(t); };
  auto tensorElem = [](const D& t) { return validDatasetTensorElementType<B>(t); };
  // Properties, datasets and networks are solved by the unit type, parameters by the unit literal.
  auto unitBody = [](const Vars&) { return unitType(); };
  auto unitLitBody = [](const Vars&) { return unitLiteral(); };

  // The numbers in the comments below count rows in push order with the loops unrolled, 64 in all,
  // so a row inserted midway shifts the later ones.
  std::vector<InstanceCandidate<B>> rows;
  // 1–2: properties.
  rows.push_back(row({dimsBinder()}, [](const Vars& v) { return validPropertyType<B>(tBoolTensor<B>(v[0])); },
                     unitBody));
  // Recursive: a vector is a valid property type when its element type is, so vectors nest to any
  // depth over boolean tensors.
  rows.push_back(row({typeBinder(), natBinder("d", s::Irrelevant),
                      instanceBinder([](const Vars& v) { return validPropertyType<B>(v[0]); })},
                     [](const Vars& v) { return validPropertyType<B>(tVector<B>(v[0], v[1])); }, unitBody));
  // 3–7: parameters.
  rows.push_back(closedRow(validNonInferable(boolScalar()), unitLiteral()));
  rows.push_back(row({natBinder("n", s::Irrelevant)},
                     [](const Vars& v) { return validNonInferable(tIndex<B>(v[0])); }, unitLitBody));
  rows.push_back(closedRow(validNonInferable(tNat<B>()), unitLiteral()));
  rows.push_back(closedRow(validNonInferable(scalar()), unitLiteral()));
  // `Nat` is the one type with a row for inferable parameters; the non-inferable class also takes
  // booleans, indices and rationals.
  rows.push_back(closedRow(validInferableParameterType<B>(tNat<B>()), unitLiteral()));
  // 8–10: datasets; 11–15: their list elements; 16–18: their tensor elements.
  for (auto cls : {std::function<D(const D&)>([](const D& t) { return validDatasetType<B>(t); }),
                   std::function<D(const D&)>(listElem)}) {
    // The premise is about list elements for both classes, which makes nesting work: `List (List
    // Nat)` as a dataset needs `List Nat` as an element, which needs `Nat` as an element, a closed
    // row below.
    rows.push_back(row({typeBinder(), instanceBinder([listElem](const Vars& v) { return listElem(v[0]); })},
                       [cls](const Vars& v) { return cls(tList<B>(v[0])); }, unitBody));
    rows.push_back(row({typeBinder(), natBinder("d", s::Irrelevant),
                        instanceBinder([listElem](const Vars& v) { return listElem(v[0]); })},
                       [cls](const Vars& v) { return cls(tVector<B>(v[0], v[1])); }, unitBody));
    rows.push_back(row({typeBinder(), dimsBinder(),
                        instanceBinder([tensorElem](const Vars& v) { return tensorElem(v[0]); })},
                       [cls](const Vars& v) { return cls(tTensor<B>(v[0], v[1])); }, unitBody));
  }
  rows.push_back(row({natBinder("n", s::Irrelevant)}, [listElem](const Vars& v) { return listElem(tIndex<B>(v[0])); },
                     unitBody));
  rows.push_back(closedRow(listElem(tNat<B>()), unitType()));
  // Tensor elements get no container rows, so a tensor of lists or of vectors finds no instance
  // here.
  rows.push_back(row({natBinder("n", s::Irrelevant)},
                     [tensorElem](const Vars& v) { return tensorElem(tIndex<B>(v[0])); }, unitBody));
  rows.push_back(closedRow(tensorElem(tNat<B>()), unitType()));
  rows.push_back(closedRow(tensorElem(tRat<B>()), unitType()));
  // 19: networks, from a rational tensor to a rational tensor, the two dimension lists independent.
  rows.push_back(row({dimsBinder(), dimsBinder()},
                     [](const Vars& v) { return validNetworkType<B>(arrow<B>(ratTensor(v[0]), ratTensor(v[1]))); },
                     unitBody));
  // 20–23: literals.
  rows.push_back(closedRow(hasRatLits<B>(scalar()), cast(s::FromRat{s::FromRatDomain::FromRatToRat})));
  rows.push_back(row({natBinder("n", s::Irrelevant)}, [](const Vars& v) { return hasNatLits<B>(tIndex<B>(v[0])); },
                     [](const Vars& v) {
                       return withIrrelevantDims(cast(s::FromNat{s::FromNatDomain::FromNatToIndex}), v[0]);
                     }));
  // Marked as the default candidate for natural literals; the index and rational rows are not.
  rows.push_back(closedRow(hasNatLits<B>(tNat<B>()), cast(s::FromNat{s::FromNatDomain::FromNatToNat}), true));
  rows.push_back(closedRow(hasNatLits<B>(scalar()), cast(s::FromNat{s::FromNatDomain::FromNatToRat})));
  // 24–26: vector literals; the size is bound irrelevantly but passed relevantly.
  rows.push_back(row({typeBinder(), natBinder("d", s::Irrelevant), dimsBinder()},
                     [](const Vars& v) {
                       // A literal of `d` entries adds the leading dimension: with `d` = 2 and
                       // `ds` = [3], two tensors of shape [3] stack into one of shape [2, 3].
                       return hasVecLits<B>(tTensor<B>(v[0], dimCons<B>(v[1], v[2])), tTensor<B>(v[0], v[2]), v[1]);
                     },
                     [](const Vars& v) {
                       return withIrrelevantDims(implicitArgs(function(s::StackTensor{}), {v[0], v[1]}), v[2]);
                     }));
  rows.push_back(row({typeBinder(), natBinder("d", s::Irrelevant)},
                     [](const Vars& v) { return hasVecLits<B>(tVector<B>(v[0], v[1]), v[0], v[1]); },
                     [](const Vars& v) { return implicitArgs(builtinConstructor<B>(s::VectorLiteral{}), {v[0], v[1]}); }));
  // The list type does not mention `d`; the size appears only as the last class argument and in
  // the cast from a vector.
  rows.push_back(row({typeBinder(), natBinder("d", s::Irrelevant)},
                     [](const Vars& v) { return hasVecLits<B>(tList<B>(v[0]), v[0], v[1]); },
                     [](const Vars& v) { return implicitArgs(cast(s::FromVectorToList{}), {v[0], v[1]}); }));
  // 27–29: tensor types.
  for (D elem : {tBool<B>(), tRat<B>()})
    rows.push_back(row({dimsBinder()}, [elem](const Vars& v) { return isTensorType(elem, v[0]); },
                       [elem](const Vars& v) { return tTensor<B>(elem, v[0]); }));
  // Here `ds` is bound first, so `v[1]` is the element type. An element that is itself a
  // zero-dimensional tensor is unwrapped: `Tensor Rat []` with dimensions [2, 3] gives `Tensor Rat
  // [2, 3]`.
  rows.push_back(row({dimsBinder(), typeBinder()},
                     [](const Vars& v) { return isTensorType(tTensor<B>(v[1], dimNil<B>()), v[0]); },
                     [](const Vars& v) { return tTensor<B>(v[1], v[0]); }));
  // 30–36: arithmetic.
  rows.push_back(ratTensorRow([](const D& x) { return hasNeg<B>(x, x); }, s::Neg{s::NegDomain::NegRatTensor}));
  // Only addition and multiplication have a `Nat` row, and it is their default; negation,
  // subtraction and division exist for rational tensors alone.
  rows.push_back(closedRow(hasAdd<B>(tNat<B>(), tNat<B>(), tNat<B>()), function(s::Add{s::AddDomain::AddNat}), true));
  rows.push_back(ratTensorRow([](const D& x) { return hasAdd<B>(x, x, x); }, s::Add{s::AddDomain::AddRatTensor}));
  rows.push_back(ratTensorRow([](const D& x) { return hasSub<B>(x, x, x); }, s::Sub{s::SubDomain::SubRatTensor}));
  rows.push_back(closedRow(hasMul<B>(tNat<B>(), tNat<B>(), tNat<B>()), function(s::Mul{s::MulDomain::MulNat}), true));
  rows.push_back(ratTensorRow([](const D& x) { return hasMul<B>(x, x, x); }, s::Mul{s::MulDomain::MulRatTensor}));
  rows.push_back(ratTensorRow([](const D& x) { return hasDiv<B>(x, x, x); }, s::Div{s::DivDomain::DivRatTensor}));
  // 37–38: lookup; the size irrelevant.
  rows.push_back(row({typeBinder(), natBinder("d", s::Irrelevant)},
                     [](const Vars& v) { return hasAt<B>(tVector<B>(v[0], v[1]), tIndex<B>(v[1]), v[0]); },
                     [](const Vars& v) {
                       // `t` is passed relevantly and the size irrelevantly, as they are bound.
                       // The head uses one `d` for both vector length and index bound.
                       return withIrrelevantDims(implicitArgs(function(s::AtVector{}), {v[0]}), v[1]);
                     }));
  rows.push_back(row({typeBinder(), natBinder("d", s::Irrelevant), dimsBinder()},
                     [](const Vars& v) {
                       // Lookup drops the leading dimension: a [2, 3] tensor at an `Index 2` gives
                       // a tensor of shape [3].
                       return hasAt<B>(tTensor<B>(v[0], dimCons<B>(v[1], v[2])), tIndex<B>(v[1]), tTensor<B>(v[0], v[2]));
                     },
                     [](const Vars& v) {
                       return implicitIrrelevantApp<B>(implicitArgs(function(s::AtTensor{}), {v[0]}), {v[1], v[2]});
                     }));
  // 39–40: foreach; the size relevant.
  rows.push_back(row({typeBinder(), natBinder("d", s::Relevant)},
                     [](const Vars& v) { return hasForeach<B>(tVector<B>(v[0], v[1]), tIndex<B>(v[1]), v[0]); },
                     [](const Vars& v) { return implicitArgs(function(s::ForeachVector{}), {v[0], v[1]}); }));
  rows.push_back(row({typeBinder(), natBinder("d", s::Relevant), dimsBinder()},
                     [](const Vars& v) {
                       // The reverse of lookup: one `Tensor t ds` per index below `d` gives a
                       // tensor with `d` in front.
                       return hasForeach<B>(tTensor<B>(v[0], dimCons<B>(v[1], v[2])), tIndex<B>(v[1]),
                                            tTensor<B>(v[0], v[2]));
                     },
                     [](const Vars& v) {
                       return withIrrelevantDims(implicitArgs(function(s::ForeachTensor{}), {v[0], v[1]}), v[2]);
                     }));
  // 41–42: containers, on the list type constructor itself.
  rows.push_back(closedRow(hasMap<B>(tListRaw<B>()), function(s::MapList{}), true));
  rows.push_back(closedRow(hasFold<B>(tListRaw<B>()), function(s::FoldList{})));
  // 43–60: comparisons, three rows per operator; each operator defaults to natural comparison.
  for (s::ComparisonOp op : {s::ComparisonOp::Le, s::ComparisonOp::Lt, s::ComparisonOp::Ge, s::ComparisonOp::Gt,
                             s::ComparisonOp::Eq, s::ComparisonOp::Ne}) {
    // Two separate sizes, so an `Index 3` can be compared with an `Index 5`.
    rows.push_back(row({natBinder("n1", s::Relevant), natBinder("n2", s::Relevant)},
                       [op](const Vars& v) { return hasCompare<B>(op, tIndex<B>(v[0]), tIndex<B>(v[1]), boolScalar()); },
                       [op](const Vars& v) { return implicitArgs(function(s::CompareIndex{op}), {v[0], v[1]}); }));
    rows.push_back(closedRow(hasCompare<B>(op, tNat<B>(), tNat<B>(), boolScalar()), function(s::CompareNat{op}), true));
    // Both sides share `ds`, and the result is a single boolean rather than a tensor of them.
    rows.push_back(row({dimsBinder()},
                       [op](const Vars& v) { return hasCompare<B>(op, ratTensor(v[0]), ratTensor(v[0]), boolScalar()); },
                       [op](const Vars& v) {
                         return withIrrelevantDims(builtinDerivedFunction(s::CompareRatTensorReduced{op}), v[0]);
                       }));
  }
  // 61–64: quantifiers; the tensor quantifier takes its dimensions relevantly.
  for (s::Quantifier q : {s::Quantifier::Forall, s::Quantifier::Exists}) {
    rows.push_back(row({natBinder("n", s::Relevant)}, [q](const Vars& v) { return hasQuantifier<B>(q, tIndex<B>(v[0])); },
                       [q](const Vars& v) { return implicitArgs(builtinDerivedFunction(s::QuantifyIndex{q}), {v[0]}); }));
    // With `ds` empty this is also the quantifier over a rational scalar.
    rows.push_back(row({dimsBinder()}, [q](const Vars& v) { return hasQuantifier<B>(q, ratTensor(v[0])); },
                       [q](const Vars& v) { return implicitArgs(function(s::QuantifyRatTensor{q}), {v[0]}); }));
  }
  return rows;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<InstanceCandidate<Builtin>>& standardInstanceCandidates() {
  static const std::vector<InstanceCandidate<Builtin>> candidates = buildCandidates();
  return candidates;
}

const InstanceDatabase<Builtin>& standardBuiltinInstances() {
  static const InstanceDatabase<Builtin> db = [] {
    std::unordered_map<Builtin, std::int64_t, BuiltinHash<Builtin>> depths;
    // `HasVecLits` is the only class given an entry in this map.
    depths.emplace(Builtin{s::TypeClass{s::HasVecLits{}}}, 1);
    return makeInstanceDatabase<Builtin>(standardInstanceCandidates(), depths);
  }();
  return db;
}

}  // namespace quorlan::typecheck
