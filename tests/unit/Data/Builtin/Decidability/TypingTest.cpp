// The decidability typing table, row by row against types written out here with the DSL, the
// provenance of every node, and the three builtins that have no type.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Data/Builtin/Decidability/DecidabilityFixture.hpp"
#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Data/Builtin/Decidability/Typable.hpp"
#include "Data/Builtin/Decidability/Typing.hpp"
#include "Data/Builtin/Interface/Typing.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/DSL.hpp"

namespace quorlan::test::dec {
namespace {

using namespace quorlan::dsl;
using Body = std::function<DX(const DX&)>;

// The notation of the table: A -> B, .{x : A} -> B, {x : A} -> B, {{A}} -> B, F a .b.
DX to(const DX& a, const DX& b) { return arrow<D>(a, b); }
// The body is a function of the bound variable, so the rows never write an index by hand; the DSL
// works it out from the binder's depth.
DX dot(const Name& x, const DX& a, Body b) { return forAllIrrelevant<D>(x, a, std::move(b)); }
DX imp(const Name& x, const DX& a, Body b) { return forAll<D>(x, a, std::move(b)); }
DX inst(const DX& a, const DX& b) { return instanceArrow<D>(a, b); }
// Backs both `Ten` and `Vec`. The second argument is passed explicitly but marked irrelevant,
// which is what the dot in `F a .b` means.
DX ap(const DX& f, const DX& a, const DX& b) {
  return app<D>(f, {{s::Explicit, s::Relevant, a}, {s::Explicit, s::Irrelevant, b}});
}
DX Ty() { return dsl::type0<D>(); }
DX Nat() { return tNat<D>(); }
DX Bool() { return tBool<D>(); }
DX Prop() { return dsl::builtin<D>(fn(PropType{})); }
DX Dims() { return tDims<D>(); }
DX Nil() { return dimNil<D>(); }
DX Idx(const DX& n) { return tIndex<D>(n); }
DX Ten(const DX& t, const DX& ds) { return ap(tTensorRaw<D>(), t, ds); }
DX Vec(const DX& t, const DX& d) { return ap(tVectorRaw<D>(), t, d); }
DX Lst(const DX& t) { return tList<D>(t); }
DX Cons(const DX& d, const DX& ds) { return dimCons<D>(d, ds); }
DX B(const D& b) { return dsl::builtin<D>(b); }
// The kind a tensor representation must have: an element type, then irrelevant dimensions, giving
// a type. `vectorKind` replaces the dimensions by a single natural.
DX tensorKind() { return to(Ty(), irrelevantArrow<D>(Dims(), Ty())); }
DX vectorKind() { return to(Ty(), irrelevantArrow<D>(Nat(), Ty())); }

// R(f) for each field, written from the table.
DX tensorR(const TensorTypeClassField& f, const DX& tensor) {
  // The representation's own tensor of booleans; at `Nil` it is the representation's scalar truth
  // value. Here and below the lambdas capture by value, because a builder may run after this
  // function has returned.
  auto tb = [tensor](const DX& ds) { return ap(tensor, Bool(), ds); };
  auto idx = [](const DX& r) {
    // The two indices have separate sizes `n1` and `n2`, so a comparison may relate indices into
    // ranges of different lengths.
    return dot("n1", Nat(), [r](const DX& n1) { return dot("n2", Nat(), [r, n1](const DX& n2) { return to(Idx(n1), to(Idx(n2), r)); }); });
  };
  // The cases are positions in the `TensorTypeClassField` variant, in the order in which
  // `allTensorFields` lists them. Reordering the variant, or inserting an alternative, means
  // renumbering them, and an added last one would silently take the default.
  switch (f.index()) {
    // The argument is the builtin boolean tensor and the result the representation's, so this
    // field converts between the two.
    case 0: return dot("ds", Dims(), [tb](const DX& ds) { return to(Ten(Bool(), ds), tb(ds)); });
    case 1: return dot("ds", Dims(), [tb](const DX& ds) { return to(tb(ds), tb(ds)); });
    case 2: case 3: case 4:
      return dot("ds", Dims(), [tb](const DX& ds) { return to(tb(ds), to(tb(ds), tb(ds))); });
    case 5: case 6:
      // A reduction takes a scalar before the tensor and gives a scalar, so the dimensions `ds`
      // vanish from the result.
      return dot("ds", Dims(), [tb](const DX& ds) { return to(tb(Nil()), to(tb(ds), tb(Nil()))); });
    case 7: return to(Nat(), to(Nat(), tb(Nil())));
    case 8: return idx(tb(Nil()));
    // The pointwise comparison keeps the dimensions of its arguments, while the reduced one in the
    // next case ends at `Nil`.
    case 9: return dot("ds", Dims(), [tb](const DX& ds) { return to(Ten(tRat<D>(), ds), to(Ten(tRat<D>(), ds), tb(ds))); });
    case 10: return dot("ds", Dims(), [tb](const DX& ds) { return to(Ten(tRat<D>(), ds), to(Ten(tRat<D>(), ds), tb(Nil()))); });
    // The size is an implicit argument here, recovered from the predicate's index type, unlike the
    // irrelevant explicit dimensions above.
    case 11: return imp("d", Nat(), [tb](const DX& d) { return to(to(Idx(d), tb(Nil())), tb(Nil())); });
    case 12: return imp("t", Ty(), [tb](const DX& t) { return to(to(t, tb(Nil())), to(Lst(t), tb(Nil()))); });
    case 13:
      return imp("t", Ty(), [tensor](const DX& t) { return imp("d", Nat(), [tensor, t](const DX& d) {
        // Building a tensor from a function on indices adds `d` in front of the dimensions: with d
        // = 3 and ds = [4], slices of shape [4] give a tensor of shape [3, 4].
        return dot("ds", Dims(), [tensor, t, d](const DX& ds) { return to(to(Idx(d), ap(tensor, t, ds)), ap(tensor, t, Cons(d, ds))); }); }); });
    default:
      return imp("t", Ty(), [tensor](const DX& t) { return imp("d", Nat(), [tensor, t](const DX& d) {
        // The inverse shape change: indexing takes off the leading dimension, so [3, 4] at an
        // index below 3 gives [4].
        return dot("ds", Dims(), [tensor, t, d](const DX& ds) { return to(ap(tensor, t, Cons(d, ds)), to(Idx(d), ap(tensor, t, ds))); }); }); });
  }
}

DX vectorR(VectorTypeClassField f, const DX& vector) {
  switch (f) {
    case VectorTypeClassField::FieldFromVectorLiteral:
      // The literal field binds its size as irrelevant and explicit, whereas the other two vector
      // fields take it implicitly.
      return imp("t", Ty(), [vector](const DX& t) { return dot("d", Nat(), [vector, t](const DX& d) { return to(Vec(t, d), ap(vector, t, d)); }); });
    case VectorTypeClassField::FieldForeachVector:
      return imp("t", Ty(), [vector](const DX& t) { return imp("d", Nat(), [vector, t](const DX& d) { return to(to(Idx(d), t), ap(vector, t, d)); }); });
    // Leaves the switch for the return below, which gives the function a result on every path.
    case VectorTypeClassField::FieldAtVector:
      break;
  }
  return imp("t", Ty(), [vector](const DX& t) { return imp("d", Nat(), [vector, t](const DX& d) { return to(ap(vector, t, d), to(Idx(d), t)); }); });
}

std::vector<TensorTypeClassField> allTensorFields() {
  std::vector<TensorTypeClassField> out = {FieldFromBoolTensorLiteral{}, FieldNot{}, FieldAnd{}, FieldOr{}, FieldImplies{},
                                           FieldReduceAnd{}, FieldReduceOr{}};
  // Fields that carry an operator or quantifier appear with one sample value each, because
  // `tensorR` looks only at the alternative.
  out.push_back(FieldCompareNat{ComparisonOp::Gt});
  out.push_back(FieldCompareIndex{ComparisonOp::Le});
  out.push_back(FieldCompareRatTensorPointwise{ComparisonOp::Eq});
  out.push_back(FieldCompareRatTensorReduced{ComparisonOp::Ne});
  out.push_back(FieldQuantifyIndex{Quantifier::Exists});
  out.push_back(FieldQuantifyInList{Quantifier::Forall});
  out.push_back(FieldForeachTensor{});
  out.push_back(FieldAtTensor{});
  return out;
}

// Kept by hand: a new enumerator gets no row in the table until it is added here.
const std::vector<VectorTypeClassField> allVectorFields = {VectorTypeClassField::FieldFromVectorLiteral,
                                                           VectorTypeClassField::FieldForeachVector,
                                                           VectorTypeClassField::FieldAtVector};

// The type is a builder and not a finished expression, so the test chooses the provenance when it
// runs the row.
struct Row {
  D builtin;
  DX type;
};

std::vector<Row> tableRows() {
  // Kept as the representation applied to `Bool` and `Nil`, without reducing it to `Prop`. The
  // proposition quantifiers are expected to have this unreduced form in their types, while the
  // connectives and comparisons use `Prop` directly.
  DX propScalar = ap(propTensor(), Bool(), Nil());
  // The dimensions are bound but not used in the body, so the bound variable has no name there.
  DX ratQuantifier = dot("ds", Dims(), [](const DX&) { return imp("t", Ty(), [](const DX& t) { return to(to(t, Prop()), Prop()); }); });
  DX propIdx = dot("n1", Nat(), [](const DX& n1) { return dot("n2", Nat(), [n1](const DX& n2) { return to(Idx(n1), to(Idx(n2), Prop())); }); });
  // Both casts end in `Prop` applied to an irrelevant size, not in bare `Prop`. `And` has two
  // rows: one compares it with the standard typing function, the other with the type written out,
  // so the decidability table must agree with both.
  std::vector<Row> rows = {
      {standardFunction(s::QuantifyRatTensor{Quantifier::Forall}), ratQuantifier},
      {standardFunction(s::QuantifyRatTensor{Quantifier::Exists}), ratQuantifier},
      {standardDerivedFunction(s::TypeAnn{}), forAllExpl<D>("x1", Ty(), [](const DX& x) { return to(x, x); })},
      {standardDerivedFunction(s::QuantifyIndex{Quantifier::Forall}),
       imp("d", Nat(), [](const DX& d) { return to(to(Idx(d), Bool()), Bool()); })},
      {standardDerivedFunction(s::QuantifyInList{Quantifier::Exists}),
       imp("t", Ty(), [](const DX& t) { return to(to(t, Bool()), to(Lst(t), Bool())); })},
      {standardDerivedFunction(s::CompareRatTensorReduced{ComparisonOp::Lt}),
       dot("ds", Dims(), [](const DX& ds) { return to(Ten(tRat<D>(), ds), to(Ten(tRat<D>(), ds), Ten(Bool(), Nil()))); })},
      {cls(IsTensorType{}), Ty()},
      {cls(IsVectorType{}), Ty()},
      {cls(ValidPropertyType{}), to(Ty(), Ty())},
      {cls(ValidNetworkType{}), to(Ty(), Ty())},
      {op(TensorTypeTC{}), inst(B(cls(IsTensorType{})), tensorKind())},
      {op(VectorTypeTC{}), inst(B(cls(IsVectorType{})), vectorKind())},
      {fn(PropType{}), Ty()},
      {fn(BoolTensorToProp{}),
       dot("ds", Dims(), [](const DX& ds) { return to(Ten(Bool(), ds), explicitIrrelevantApp<D>(Prop(), {ds})); })},
      {fn(BoolVectorToProp{}),
       dot("d", Nat(), [](const DX& d) { return to(Vec(Prop(), d), explicitIrrelevantApp<D>(Prop(), {d})); })},
      {fn(PropTrue{}), Prop()},
      {fn(PropFalse{}), Prop()},
      {fn(PropNot{}), to(Prop(), Prop())},
      {fn(PropAnd{}), to(Prop(), to(Prop(), Prop()))},
      {fn(PropOr{}), to(Prop(), to(Prop(), Prop()))},
      {fn(PropImplies{}), to(Prop(), to(Prop(), Prop()))},
      {fn(PropCompareNat{ComparisonOp::Eq}), to(Nat(), to(Nat(), Prop()))},
      {fn(PropCompareNat{ComparisonOp::Gt}), to(Nat(), to(Nat(), Prop()))},
      {fn(PropCompareIndex{ComparisonOp::Ne}), propIdx},
      {fn(PropCompareRatTensorPointwise{ComparisonOp::Le}),
       dot("ds", Dims(), [](const DX& ds) { return to(Ten(tRat<D>(), ds), to(Ten(tRat<D>(), ds), Prop())); })},
      {fn(PropQuantifyIndex{Quantifier::Forall}),
       imp("d", Nat(), [propScalar](const DX& d) { return to(to(Idx(d), propScalar), propScalar); })},
      {fn(PropQuantifyInList{Quantifier::Exists}),
       imp("t", Ty(), [propScalar](const DX& t) { return to(to(t, propScalar), to(Lst(t), propScalar)); })},
      {standardFunction(s::And{}), typeOfBuiltinFunction<D>(s::And{})},
      {standardFunction(s::And{}),
       dot("ds", Dims(), [](const DX& ds) { return to(Ten(Bool(), ds), to(Ten(Bool(), ds), Ten(Bool(), ds))); })},
  };
  // Each field gives two rows. The class maps a tensor representation to a type; the operation
  // takes the representation implicitly, then an instance of the class for it, and then has type
  // R(f).
  for (const TensorTypeClassField& f : allTensorFields()) {
    rows.push_back({tensorClass(f), to(tensorKind(), Ty())});
    // `f` is copied into the lambda because the row outlives this iteration of the loop.
    rows.push_back({op(TensorTypeClassFieldTC{f}), imp("tensor", tensorKind(), [f](const DX& tensor) {
                      return inst(explicitApp<D>(B(tensorClass(f)), {tensor}), tensorR(f, tensor));
                    })});
  }
  for (VectorTypeClassField f : allVectorFields) {
    rows.push_back({vectorClass(f), to(vectorKind(), Ty())});
    rows.push_back({op(VectorTypeClassFieldTC{f}), imp("vector", vectorKind(), [f](const DX& vector) {
                      return inst(explicitApp<D>(B(vectorClass(f)), {vector}), vectorR(f, vector));
                    })});
  }
  return rows;
}

TEST(DecidabilityTypingTest, EveryRowOfTheTable) {
  for (const Row& row : tableRows()) {
    SCOPED_TRACE(showBuiltin(row.builtin));
    // Both sides run at the same provenance, so a mismatch points to the type itself.
    EXPECT_EQ(run(typeDecidabilityBuiltin(row.builtin), prov(1)), run(row.type, prov(1)))
        << BuiltinTraits<D>::show(row.builtin, 0);
  }
}

// Every node, binder and argument of the expression at provenance p.
bool everywhereAt(const DE& e, const Provenance& p) {
  bool ok = true;
  // Held in a `std::function` because the lambda calls itself by name.
  std::function<void(const DE&)> walk = [&](const DE& x) {
    if (const auto* pi = x.asPi()) {
      // The binder has a provenance of its own beside the node's, and its type is walked as well
      // as the result.
      ok = ok && pi->provenance == p && pi->binder.provenance == p;
      walk(pi->binder.type);
      walk(pi->result);
    } else if (const auto* app = x.asApp()) {
      walk(app->fun);
      for (const auto& a : app->args) {
        ok = ok && a.provenance == p;
        walk(a.expr);
      }
    } else if (const auto* b = x.asBuiltin()) {
      ok = ok && b->provenance == p;
    } else if (const auto* u = x.asUniverse()) {
      ok = ok && u->provenance == p;
    } else if (const auto* v = x.asBoundVar()) {
      ok = ok && v->provenance == p;
    } else {
      // Other kinds of node, such as a lambda, count as a failure, so a type that starts using one
      // needs a branch here.
      ok = false;
    }
  };
  walk(e);
  return ok;
}

TEST(DecidabilityTypingTest, TypesCarryTheProvenanceTheyAreBuiltAt) {
  // This type contains Pis, applications, builtins and bound variables, so one expression reaches
  // four of the five kinds of node that the walk accepts.
  EXPECT_TRUE(everywhereAt(run(typeDecidabilityBuiltin(fn(BoolTensorToProp{})), prov(7)), prov(7)));
  {
    // The lookup throws whenever it is asked, so the check passes only if typing a builtin needs
    // no declaration.
    struct NoDecls : DeclTypeLookup<D> {
      DE declType(const Identifier&) const override { throw std::logic_error("no declarations"); }
    } decls;
    EXPECT_EQ(typeBuiltin(decls, prov(2), fn(PropNot{})), run(to(Prop(), Prop()), prov(2)));
  }
}

TEST(DecidabilityTypingTest, TheNaryProductsHaveNoTypeWhenTheBuilderRuns) {
  for (const D& b : {fn(PropNaryProduct{}), fn(PropNaryProductAt{}), fn(PropNaryProductForeach{})}) {
    DX builder = typeDecidabilityBuiltin(b);  // asking for it is fine
    // All three share one message, which names `PropNaryProduct` even for the other two.
    EXPECT_EQ(developerErrorText([&] { run(builder); }), "PropNaryProduct not supported");
  }
}

TEST(DecidabilityTypingTest, TypableSlots) {
  // Usable in a `static_assert`, so the answer has to stay a compile-time constant.
  static_assert(useDependentMetas<D>());
  EXPECT_TRUE(isConstructor(standardConstructor(s::Nil{})));
  // The type annotation counts as a constructor here, although it is built as a derived function.
  EXPECT_TRUE(isConstructor(standardDerivedFunction(s::TypeAnn{})));
  for (const D& b : {standardType(s::BoolType{}), standardFunction(s::And{}), cls(IsTensorType{}), op(TensorTypeTC{}),
                     fn(PropTrue{})})
    EXPECT_FALSE(isConstructor(b)) << showBuiltin(b);
  // Only the tensor class for boolean literals is a cast constraint. The vector class for literals
  // is not, and neither is the class operation with the very same field, so the test has to look
  // at both the alternative and the field.
  EXPECT_TRUE(isCastConstraint(tensorClass(FieldFromBoolTensorLiteral{})));
  EXPECT_FALSE(isCastConstraint(tensorClass(FieldNot{})));
  EXPECT_FALSE(isCastConstraint(vectorClass(VectorTypeClassField::FieldFromVectorLiteral)));
  EXPECT_FALSE(isCastConstraint(op(TensorTypeClassFieldTC{FieldFromBoolTensorLiteral{}})));
}

}  // namespace
}  // namespace quorlan::test::dec
