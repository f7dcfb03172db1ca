/*
 * Gives the vocabulary's builtins their types as DSL expressions, which a caller later turns into
 * core expressions. typeDecidabilityBuiltin dispatches on the kind of builtin: most standard ones
 * go to the shared tables, the rest to the functions here. Class operations quantify over a tensor
 * or vector representation and take their remaining type from typeOfTensorField or
 * typeOfVectorField, which receive that representation as an argument. The binder bodies capture
 * by value, because the returned expression can hold them after the building function has
 * returned.
 */
#include "Data/Builtin/Decidability/Typing.hpp"

#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Data/Builtin/Interface/Typing.hpp"
#include "Data/Builtin/Interface/TypingImpl.hpp"
#include "Data/DSL.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

QUORLAN_TYPING_DECLARE(, DecidabilityBuiltin)

namespace decidability {

namespace {

namespace s = syntax;
using namespace dsl;
using platform::Overloaded;
using D = DecidabilityBuiltin;
using X = DSLExpr<D>;

X type() { return type0<D>(); }
X nat() { return tNat<D>(); }
X boolean() { return tBool<D>(); }
X dims() { return tDims<D>(); }
X emptyDims() { return dimNil<D>(); }
X prop() { return tProp(); }
X to(const X& a, const X& b) { return arrow<D>(a, b); }

// Type 0 → .(List Nat) → Type 0 and Type 0 → .Nat → Type 0: the kinds of the representations.
X tensorKind() { return to(type(), irrelevantArrow<D>(dims(), type())); }
X vectorKind() { return to(type(), irrelevantArrow<D>(nat(), type())); }

// F t .size: a representation applied to its element type and its (irrelevant) size.
X applied(const X& f, const X& elem, const X& size) {
  // The relevance of each argument must agree with tensorKind and vectorKind: the element type is
  // relevant, the size is not.
  return app<D>(f, {{s::Explicit, s::Relevant, elem}, {s::Explicit, s::Irrelevant, size}});
}

// .{ds : List Nat} → …
X overDims(NoDeduce<DSLBody<D>> body) { return forAllDims<D>(std::move(body)); }
// {name : A} → …
X implicitly(const Name& name, const X& a, NoDeduce<DSLBody<D>> body) { return forAll<D>(name, a, std::move(body)); }

// .{n1 : Nat} → .{n2 : Nat} → Index .n1 → Index .n2 → result
X indexComparison(const X& result) {
  // The two bounds are separate variables, so an Index .3 may be compared with an Index .5.
  return forAllIrrelevantNat<D>("n1", [result](const X& n1) {
    return forAllIrrelevantNat<D>("n2", [result, n1](const X& n2) { return to(tIndex<D>(n1), to(tIndex<D>(n2), result)); });
  });
}

// {d : Nat} → (Index .d → elem) → result
X indexQuantifier(const X& elem, const X& result) {
  return implicitly("d", nat(), [elem, result](const X& d) { return to(to(tIndex<D>(d), elem), result); });
}

// {t : Type 0} → (t → elem) → List t → result
X listQuantifier(const X& elem, const X& result) {
  return implicitly("t", type(), [elem, result](const X& t) { return to(to(t, elem), to(tList<D>(t), result)); });
}

X notSupported() {
  // Calling notSupported does not fail by itself. The developer error is raised when the returned
  // expression is run with a provenance and an Lv, that is, when the type is really asked for.
  return DSL<D>([](const Provenance&, Lv) -> Expr<D> {
    s::developerError(platform::text("PropNaryProduct not supported"));
  });
}

// Derived functions keep boolean types here, not proposition types: the quantifiers take and give
// Bool, and the reduced comparison gives a boolean tensor with empty dimensions. The annotation
// takes its type explicitly, as (x1 : Type 0) → x1 → x1.
X typeOfDerived(const s::DerivedFunction& d) {
  return std::visit(Overloaded{
                        [](const s::TypeAnn&) {
                          return forAllExpl<D>("x1", type(), [](const X& x1) { return to(x1, x1); });
                        },
                        [](const s::QuantifyIndex&) { return indexQuantifier(boolean(), boolean()); },
                        [](const s::QuantifyInList&) { return listQuantifier(boolean(), boolean()); },
                        [](const s::CompareRatTensorReduced&) {
                          return overDims([](const X& ds) {
                            return to(tRatTensor<D>(ds), to(tRatTensor<D>(ds), tBoolTensor<D>(emptyDims())));
                          });
                        },
                    },
                    d);
}

X typeOfStandardFunction(const s::BuiltinFunction& f) {
  // This case must come before the shared table, which would otherwise answer for it. The type is
  // .{ds : List Nat} → {t : Type 0} → (t → Prop) → Prop, where ds is bound but not mentioned in
  // the body.
  if (std::holds_alternative<s::QuantifyRatTensor>(f))
    return overDims([](const X&) {
      return implicitly("t", type(), [](const X& t) { return to(to(t, prop()), prop()); });
    });
  return typeOfBuiltinFunction<D>(f);
}

// The field that a class carries does not affect the class's type, so those arms ignore it; only
// the kind of the parameter differs.
X typeOfClass(const DecidabilityBuiltinTypeClass& c) {
  return std::visit(Overloaded{
                        [](const IsTensorType&) { return type(); },
                        [](const IsVectorType&) { return type(); },
                        [](const HasTensorTypeClassField&) { return to(tensorKind(), type()); },
                        [](const HasVectorTypeClassField&) { return to(vectorKind(), type()); },
                        [](const ValidPropertyType&) { return to(type(), type()); },
                        [](const ValidNetworkType&) { return to(type(), type()); },
                    },
                    c);
}

// {name : kind} → {{C name}} → R
X fieldOperation(const Name& name, const X& kind, const DecidabilityBuiltinTypeClass& c,
                 std::function<X(const X&)> field) {
  // The same rep reaches the constraint and the operation's type, which ties the operation to the
  // representation its instance is for. FieldNot gives {tensor : Type 0 → .(List Nat) → Type 0} →
  // {{HasTensorTypeClassField FieldNot tensor}} → .{ds} → tensor Bool .ds → tensor Bool .ds.
  return implicitly(name, kind, [c, field](const X& rep) {
    return instanceArrow<D>(explicitApp<D>(builtinDecidableTypeClass(c), {rep}), field(rep));
  });
}

X typeOfClassOp(const DecidabilityBuiltinTypeClassOp& o) {
  return std::visit(Overloaded{
                        [](const TensorTypeTC&) { return instanceArrow<D>(isTensorType(), tensorKind()); },
                        [](const VectorTypeTC&) { return instanceArrow<D>(isVectorType(), vectorKind()); },
                        [](const TensorTypeClassFieldTC& x) {
                          TensorTypeClassField f = x.field;
                          return fieldOperation("tensor", tensorKind(), HasTensorTypeClassField{f},
                                                [f](const X& tensor) { return typeOfTensorField(f, tensor); });
                        },
                        [](const VectorTypeClassFieldTC& x) {
                          VectorTypeClassField f = x.field;
                          return fieldOperation("vector", vectorKind(), HasVectorTypeClassField{f},
                                                [f](const X& vector) { return typeOfVectorField(f, vector); });
                        },
                    },
                    o);
}

// propTensor Bool .[]: what the proposition quantifiers state their body and result through.
X propScalar() { return applied(propTensor(), boolean(), emptyDims()); }

// Connectives and comparisons are stated on Prop itself. The two quantifiers use propScalar, which
// reduces to Prop but keeps the form that typeOfTensorField gives its quantifier fields when
// tensor is propTensor.
X typeOfFunction(const DecidabilityBuiltinFunction& f) {
  return std::visit(
      Overloaded{
          [](const PropType&) { return type(); },
          [](const BoolTensorToProp&) {
            return overDims([](const X& ds) {
              return to(tBoolTensor<D>(ds), explicitIrrelevantApp<D>(prop(), {ds}));
            });
          },
          [](const BoolVectorToProp&) {
            return forAllIrrelevantNat<D>("d", [](const X& d) {
              return to(tVector<D>(prop(), d), explicitIrrelevantApp<D>(prop(), {d}));
            });
          },
          [](const PropTrue&) { return prop(); },
          [](const PropFalse&) { return prop(); },
          [](const PropNot&) { return to(prop(), prop()); },
          [](const PropAnd&) { return to(prop(), to(prop(), prop())); },
          [](const PropOr&) { return to(prop(), to(prop(), prop())); },
          [](const PropImplies&) { return to(prop(), to(prop(), prop())); },
          [](const PropCompareNat&) { return to(nat(), to(nat(), prop())); },
          [](const PropCompareIndex&) { return indexComparison(prop()); },
          [](const PropCompareRatTensorPointwise&) {
            // The result is one Prop although the comparison is pointwise: propTensor drops its
            // dimensions, so a proposition tensor of whatever shape reduces to Prop.
            return overDims([](const X& ds) { return to(tRatTensor<D>(ds), to(tRatTensor<D>(ds), prop())); });
          },
          [](const PropNaryProduct&) { return notSupported(); },
          [](const PropNaryProductAt&) { return notSupported(); },
          [](const PropNaryProductForeach&) { return notSupported(); },
          [](const PropQuantifyIndex&) { return indexQuantifier(propScalar(), propScalar()); },
          [](const PropQuantifyInList&) { return listQuantifier(propScalar(), propScalar()); },
      },
      f);
}

}  // namespace

// tensor is a bound variable when this is reached through typeOfClassOp, but another expression of
// the same kind fits too. tb and scalar fix its element type to Bool; the foreach and at fields
// apply tensor directly because their element type t is arbitrary.
X typeOfTensorField(const TensorTypeClassField& f, const X& tensor) {
  auto tb = [tensor](const X& size) { return applied(tensor, boolean(), size); };
  X scalar = tb(emptyDims());
  // .{ds} → tensor Bool .ds (→ tensor Bool .ds)* → tensor Bool .ds, with `arity` arguments.
  auto pointwise = [tb](int arity) {
    return overDims([tb, arity](const X& ds) {
      X out = tb(ds);
      // Arrows are added in front of the result. With T = tensor Bool .ds, arity 1 gives T → T and
      // arity 2 goes on to T → T → T.
      for (int i = 0; i < arity; ++i) out = to(tb(ds), out);
      return out;
    });
  };
  // result receives the operands' dimensions: passing tb keeps their shape, while a function that
  // ignores its argument gives a single scalar.
  auto ratComparison = [](const std::function<X(const X&)>& result) {
    return overDims([result](const X& ds) { return to(tRatTensor<D>(ds), to(tRatTensor<D>(ds), result(ds))); });
  };
  return std::visit(
      Overloaded{
          [&](const FieldFromBoolTensorLiteral&) {
            return overDims([tb](const X& ds) { return to(tBoolTensor<D>(ds), tb(ds)); });
          },
          [&](const FieldNot&) { return pointwise(1); },
          [&](const FieldAnd&) { return pointwise(2); },
          [&](const FieldOr&) { return pointwise(2); },
          [&](const FieldImplies&) { return pointwise(2); },
          [&](const FieldReduceAnd&) {
            return overDims([tb, scalar](const X& ds) { return to(scalar, to(tb(ds), scalar)); });
          },
          [&](const FieldReduceOr&) {
            return overDims([tb, scalar](const X& ds) { return to(scalar, to(tb(ds), scalar)); });
          },
          [&](const FieldCompareNat&) { return to(nat(), to(nat(), scalar)); },
          [&](const FieldCompareIndex&) { return indexComparison(scalar); },
          [&](const FieldCompareRatTensorPointwise&) { return ratComparison(tb); },
          [&](const FieldCompareRatTensorReduced&) { return ratComparison([scalar](const X&) { return scalar; }); },
          [&](const FieldQuantifyIndex&) { return indexQuantifier(scalar, scalar); },
          [&](const FieldQuantifyInList&) { return listQuantifier(scalar, scalar); },
          [&](const FieldForeachTensor&) {
            // The new dimension goes in front. With d = 3 and ds = [4], a function Index .3 →
            // tensor t .[4] becomes a tensor t .[3, 4].
            return implicitly("t", type(), [tensor](const X& t) {
              return implicitly("d", nat(), [tensor, t](const X& d) {
                return overDims([tensor, t, d](const X& ds) {
                  return to(to(tIndex<D>(d), applied(tensor, t, ds)), applied(tensor, t, dimCons<D>(d, ds)));
                });
              });
            });
          },
          [&](const FieldAtTensor&) {
            // The reverse of the foreach type: indexing removes the leading dimension, so a tensor
            // t .[3, 4] and an Index .3 give a tensor t .[4].
            return implicitly("t", type(), [tensor](const X& t) {
              return implicitly("d", nat(), [tensor, t](const X& d) {
                return overDims([tensor, t, d](const X& ds) {
                  return to(applied(tensor, t, dimCons<D>(d, ds)), to(tIndex<D>(d), applied(tensor, t, ds)));
                });
              });
            });
          },
      },
      f);
}

X typeOfVectorField(VectorTypeClassField f, const X& vector) {
  // There is no default label, and the last case breaks to the return below the switch. An
  // enumerator added without its own case would therefore get the type of FieldAtVector.
  switch (f) {
    case VectorTypeClassField::FieldFromVectorLiteral:
      return implicitly("t", type(), [vector](const X& t) {
        // The size is bound as irrelevant here, while the two other fields bind it as an ordinary
        // implicit argument. Literal and result share t and d, so element type and length are
        // kept.
        return forAllIrrelevantNat<D>("d", [vector, t](const X& d) { return to(tVector<D>(t, d), applied(vector, t, d)); });
      });
    case VectorTypeClassField::FieldForeachVector:
      return implicitly("t", type(), [vector](const X& t) {
        return implicitly("d", nat(), [vector, t](const X& d) { return to(to(tIndex<D>(d), t), applied(vector, t, d)); });
      });
    case VectorTypeClassField::FieldAtVector:
      break;
  }
  return implicitly("t", type(), [vector](const X& t) {
    return implicitly("d", nat(), [vector, t](const X& d) { return to(applied(vector, t, d), to(tIndex<D>(d), t)); });
  });
}

// The match has no catch-all arm, so an alternative added to the variant must be given a type
// before this compiles.
X typeDecidabilityBuiltin(const DecidabilityBuiltin& b) {
  return std::visit(Overloaded{
                        [](const s::BuiltinType& x) { return typeOfBuiltinType<D>(x); },
                        [](const s::BuiltinFunction& x) { return typeOfStandardFunction(x); },
                        [](const s::BuiltinConstructor& x) { return typeOfBuiltinConstructor<D>(x); },
                        [](const s::DerivedFunction& x) { return typeOfDerived(x); },
                        [](const DecidabilityBuiltinTypeClass& x) { return typeOfClass(x); },
                        [](const DecidabilityBuiltinTypeClassOp& x) { return typeOfClassOp(x); },
                        [](const DecidabilityBuiltinFunction& x) { return typeOfFunction(x); },
                    },
                    b);
}

}  // namespace decidability

}  // namespace quorlan
