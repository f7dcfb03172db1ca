/*
 * Builds the type of a builtin as a DSL expression, for a vocabulary B that supplies the standard
 * types. Dispatchers visit the alternative held by a type, constructor or function and either
 * write its type in place or call a rule builder that several builtins can share. Binder bodies
 * are C++ closures that receive the bound variable as an expression; inner closures capture the
 * outer variables by value, so they do not depend on the stack frame that created them. The
 * dispatchers have no catch-all handler, so a new alternative does not compile until it is given a
 * rule here.
 */
#pragma once
// Definitions of Typing.hpp, for the .cpp that instantiates them for a vocabulary.

#include <variant>

#include "Data/Builtin/Interface/Typing.hpp"
#include "Data/Code/DSLImpl.hpp"
#include "Data/DSLImpl.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace typing_detail {
using platform::Overloaded;

// Tensor A .[]: a single value of A.
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> tScalar(const dsl::DSLExpr<B>& elem) {
  // The empty dimension list makes this a rank-0 tensor. Tensor Bool .[] and plain Bool are
  // different expressions, so a rule has to pick the right one.
  return dsl::tTensor(elem, dsl::dimNil<B>());
}
}  // namespace typing_detail

// ---- Types, constructors and shared operation rules -------------------------------------------

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfBuiltinType(const syntax::BuiltinType& t) {
  using namespace dsl;
  namespace s = syntax;
  // Index, Vector and Tensor take their size through an irrelevant arrow, while the element type
  // comes through an ordinary one. Vector, for example, gets Type0 -> Nat -> Type0 with the Nat
  // irrelevant, and List stops at Type0 -> Type0.
  return std::visit(typing_detail::Overloaded{
                        [](const s::UnitType&) { return type0<B>(); },
                        [](const s::BoolType&) { return type0<B>(); },
                        [](const s::IndexType&) { return irrelevantArrow(tNat<B>(), type0<B>()); },
                        [](const s::NatType&) { return type0<B>(); },
                        [](const s::RatType&) { return type0<B>(); },
                        [](const s::ListType&) { return arrow(type0<B>(), type0<B>()); },
                        [](const s::VectorType&) { return arrow(type0<B>(), irrelevantArrow(tNat<B>(), type0<B>())); },
                        [](const s::TensorType&) { return arrow(type0<B>(), irrelevantArrow(tDims<B>(), type0<B>())); },
                    },
                    t);
}

// Only the tensor literals have their payload read, because their shape is part of their type: a
// rational literal of shape [2, 3] is a Tensor Rat [2, 3]. For the other constructors the
// alternative alone fixes the type.
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfBuiltinConstructor(const syntax::BuiltinConstructor& c) {
  using namespace dsl;
  namespace s = syntax;
  return std::visit(
      typing_detail::Overloaded{
          [](const s::Nil&) { return typeOfNil<B>(); },
          [](const s::Cons&) { return typeOfCons<B>(); },
          [](const s::UnitLiteral&) { return tUnit<B>(); },
          [](const s::IndexLiteral&) {
            // The literal's value is not consulted. The result is Index n for whatever n is
            // supplied, so the type itself does not say that the value is below n.
            return forAllIrrelevantNat<B>("n", [](const DSLExpr<B>& n) { return tIndex(n); });
          },
          [](const s::NatLiteral&) { return tNat<B>(); },
          [](const s::VectorLiteral&) { return typeOfVecLiteral<B>(); },
          [](const s::BoolTensorLiteral& x) { return tBoolTensor(shapeOf<B>(x.value())); },
          [](const s::NatTensorLiteral& x) { return tNatTensor(shapeOf<B>(x.value())); },
          [](const s::RatTensorLiteral& x) { return tRatTensor(shapeOf<B>(x.value())); },
      },
      c);
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfNil() {
  using namespace dsl;
  // Nil has no explicit argument from which A could be read, so A has to be settled by the context
  // in which the list is used.
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) { return tList(a); });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfCons() {
  using namespace dsl;
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) { return arrow(a, arrow(tList(a), tList(a))); });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfVecLiteral() {
  using namespace dsl;
  return forAllTypes<B>([](const DSLExpr<B>& t) {
    // The dimension is bound as relevant because the type computes with it: the number of
    // arguments the literal takes is found by iterating d times.
    return forAllDim<B>(syntax::Relevant,
                        [t](const DSLExpr<B>& d) { return typeOfVecLiteralCast(tVector(t, d), t, d); });
  });
}

// Gives a function type with count arguments of type elem that ends in result. The count may be a
// bound variable, so the arrows cannot be written out here and an Iterate expression stands for
// them. With count 2 it unfolds to elem -> elem -> result, and with count 0 to result alone.
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfVecLiteralCast(const dsl::DSLExpr<B>& result, const dsl::DSLExpr<B>& elem,
                                     const dsl::DSLExpr<B>& count) {
  using namespace dsl;
  // In the step, f is the rest of the iteration and e the type to end in. Each unfolding puts one
  // elem arrow in front of f e.
  return iterate(
      type0<B>(), [elem](const DSLExpr<B>& f, const DSLExpr<B>& e) { return arrow(elem, explicitApp(f, {e})); },
      count, result);
}

// The argument and result types are independent binders, linked only by the instance argument that
// constraint builds from them. B cannot be deduced from the constraint, so the caller names it and
// may pass a plain lambda.
template <Vocabulary B>
dsl::DSLExpr<B> typeOfTCOp1(dsl::NoDeduce<dsl::DSLBody2<B>> constraint) {
  using namespace dsl;
  return forAll<B>("A", type0<B>(), [constraint](const DSLExpr<B>& a) {
    return forAll<B>("B", type0<B>(), [constraint, a](const DSLExpr<B>& b) {
      return instanceArrow(constraint(a, b), arrow(a, b));
    });
  });
}

template <Vocabulary B>
dsl::DSLExpr<B> typeOfTCOp2(dsl::NoDeduce<dsl::DSLBody3<B>> constraint) {
  using namespace dsl;
  // C is a binder of its own instead of being computed from A and B, so the constraint has to be
  // one that determines or checks the result type.
  return forAll<B>("A", type0<B>(), [constraint](const DSLExpr<B>& a) {
    return forAll<B>("B", type0<B>(), [constraint, a](const DSLExpr<B>& b) {
      return forAll<B>("C", type0<B>(), [constraint, a, b](const DSLExpr<B>& c) {
        return instanceArrow(constraint(a, b, c), arrow(a, arrow(b, c)));
      });
    });
  });
}

// The container is applied to A and to B here, so it must be the bare type former that still waits
// for its element type. With the raw list former the result is (A -> B) -> List A -> List B.
template <Vocabulary B>
dsl::DSLExpr<B> typeOfMap(const dsl::DSLExpr<B>& container) {
  using namespace dsl;
  return forAll<B>("A", type0<B>(), [container](const DSLExpr<B>& a) {
    return forAll<B>("B", type0<B>(), [container, a](const DSLExpr<B>& b) {
      return arrow(arrow(a, b), arrow(explicitApp(container, {a}), explicitApp(container, {b})));
    });
  });
}

template <Vocabulary B>
dsl::DSLExpr<B> typeOfFold(const dsl::DSLExpr<B>& container) {
  using namespace dsl;
  // The step function takes the element first and the accumulator second, and the initial
  // accumulator comes before the container. For lists this reads (A -> B -> B) -> B -> List A ->
  // B.
  return forAll<B>("A", type0<B>(), [container](const DSLExpr<B>& a) {
    return forAll<B>("B", type0<B>(), [container, a](const DSLExpr<B>& b) {
      return arrow(arrow(a, arrow(b, b)), arrow(b, arrow(explicitApp(container, {a}), b)));
    });
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfQuantifier(const dsl::DSLExpr<B>& domain) {
  using namespace dsl;
  // Both the predicate and the quantified statement give a rank-0 Bool tensor, so the result of
  // one quantifier can be the body of another.
  DSLExpr<B> boolScalar = typing_detail::tScalar(tBool<B>());
  return arrow(arrow(domain, boolScalar), boolScalar);
}

// ---- Builtin functions ------------------------------------------------------------------------

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorOp1(const dsl::DSLExpr<B>& elem) {
  using namespace dsl;
  // Argument and result share the one ds, so the operation keeps the shape.
  return forAllDims<B>([elem](const DSLExpr<B>& ds) { return arrow(tTensor(elem, ds), tTensor(elem, ds)); });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorOp2(const dsl::DSLExpr<B>& elem) {
  using namespace dsl;
  // A single ds covers both operands and the result. Operands of shapes [2, 3] and [3] therefore
  // do not fit, as the type has no room for broadcasting.
  return forAllDims<B>([elem](const DSLExpr<B>& ds) {
    return arrow(tTensor(elem, ds), arrow(tTensor(elem, ds), tTensor(elem, ds)));
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorReduceOp(const dsl::DSLExpr<B>& elem) {
  using namespace dsl;
  // The shape appears only in the tensor argument, so the whole tensor is reduced to one value and
  // not along one dimension. For Rat and shape [2, 3] the type is Tensor Rat .[] -> Tensor Rat [2,
  // 3] -> Tensor Rat .[].
  return forAllDims<B>([elem](const DSLExpr<B>& ds) {
    DSLExpr<B> scalar = typing_detail::tScalar(elem);
    return arrow(scalar, arrow(tTensor(elem, ds), scalar));
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorRatReduceOp() {
  return typeOfTensorReduceOp(dsl::tRat<B>());
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorBoolReduceOp() {
  return typeOfTensorReduceOp(dsl::tBool<B>());
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfIf() {
  using namespace dsl;
  // Only the condition has to be a rank-0 Bool tensor. The branches and the result share an
  // arbitrary A, which need not be a tensor type.
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) {
    return arrow(typing_detail::tScalar(tBool<B>()), arrow(a, arrow(a, a)));
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfAtVector() {
  using namespace dsl;
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) {
    // Here d occurs in types only, which is why an irrelevant binder is enough. Using the same d
    // in Index and Vector keeps the index within the vector's length.
    return forAllDim<B>(syntax::Irrelevant,
                        [a](const DSLExpr<B>& d) { return arrow(tVector(a, d), arrow(tIndex(d), a)); });
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfAtTensor() {
  using namespace dsl;
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) {
    return forAllDim<B>(syntax::Irrelevant, [a](const DSLExpr<B>& d) {
      return forAllDims<B>([a, d](const DSLExpr<B>& ds) {
        // Indexing removes the outermost dimension. With d = 2 and ds = [3] the type is Tensor A
        // [2, 3] -> Index 2 -> Tensor A [3].
        return arrow(tTensor(a, dimCons(d, ds)), arrow(tIndex(d), tTensor(a, ds)));
      });
    });
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfStackTensor() {
  using namespace dsl;
  return forAllTypes<B>([](const DSLExpr<B>& t) {
    return forAllDim<B>(syntax::Relevant, [t](const DSLExpr<B>& d) {
      return forAllDims<B>([t, d](const DSLExpr<B>& ds) {
        // Stacking adds d as the new outermost dimension. With d = 2 and ds = [3] it takes two
        // arguments of type Tensor A [3] and returns Tensor A [2, 3].
        return typeOfVecLiteralCast(tTensor(t, dimCons(d, ds)), tTensor(t, ds), d);
      });
    });
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfConstTensor() {
  using namespace dsl;
  // The fill value is a rank-0 tensor of the element type, the form every single value of a
  // specification has (`Rat` is Tensor Rat .[]) and the form evaluation expects of it.
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) {
    // The result type mentions the dimensions argument, so a dependent pi is needed where a plain
    // arrow would do for an unrelated argument.
    return arrow(typing_detail::tScalar(a), pi<B>(std::nullopt, syntax::Explicit, syntax::Relevant, tDims<B>(),
                                                  [a](const DSLExpr<B>& dims) { return tTensor(a, dims); }));
  });
}

template <Vocabulary B>
dsl::DSLExpr<B> typeOfForeach(const dsl::DSLExpr<B>& result, const dsl::DSLExpr<B>& argType,
                              const dsl::DSLExpr<B>& fnResult) {
  return dsl::arrow(dsl::arrow(argType, fnResult), result);
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfForeachTensor() {
  using namespace dsl;
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) {
    // Unlike in the lookup rules, d is relevant here: no explicit argument carries the tensor, so
    // the size is given by this binder alone.
    return forAllDim<B>(syntax::Relevant, [a](const DSLExpr<B>& d) {
      return forAllDims<B>([a, d](const DSLExpr<B>& ds) {
        return arrow(arrow(tIndex(d), tTensor(a, ds)), tTensor(a, dimCons(d, ds)));
      });
    });
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfForeachVector() {
  using namespace dsl;
  return forAll<B>("A", type0<B>(), [](const DSLExpr<B>& a) {
    return forAllDim<B>(syntax::Relevant,
                        [a](const DSLExpr<B>& d) { return arrow(arrow(tIndex(d), a), tVector(a, d)); });
  });
}

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfBuiltinFunction(const syntax::BuiltinFunction& f) {
  using namespace dsl;
  namespace s = syntax;
  using E = DSLExpr<B>;
  // These are lambdas so that each handler builds its expression only when it is chosen.
  auto natOp2 = [] { return arrow(tNat<B>(), arrow(tNat<B>(), tNat<B>())); };
  auto boolScalar = [] { return typing_detail::tScalar(tBool<B>()); };
  return std::visit(
      typing_detail::Overloaded{
          [](const s::Not&) { return typeOfTensorOp1(tBool<B>()); },
          [](const s::And&) { return typeOfTensorOp2(tBool<B>()); },
          [](const s::Or&) { return typeOfTensorOp2(tBool<B>()); },
          [](const s::Implies&) { return typeOfTensorOp2(tBool<B>()); },
          [](const s::QuantifyRatTensor&) {
            return forAllDims<B>([](const E& ds) { return typeOfQuantifier(tRatTensor(ds)); });
          },
          [](const s::If&) { return typeOfIf<B>(); },
          [boolScalar](const s::CompareIndex&) {
            return forAllIrrelevantNat<B>("n1", [boolScalar](const E& n1) {
              // The two indices may come from ranges of different size, so each has its own bound.
              return forAllIrrelevantNat<B>("n2", [boolScalar, n1](const E& n2) {
                return arrow(tIndex(n1), arrow(tIndex(n2), boolScalar()));
              });
            });
          },
          [boolScalar](const s::CompareNat&) { return arrow(tNat<B>(), arrow(tNat<B>(), boolScalar())); },
          [](const s::CompareRatTensorPointwise&) {
            // The pointwise comparison keeps the shape and gives one Bool per element, whereas the
            // Nat and Index comparisons give a single Bool.
            return forAllDims<B>(
                [](const E& ds) { return arrow(tRatTensor(ds), arrow(tRatTensor(ds), tBoolTensor(ds))); });
          },
          [](const s::ReduceAndTensor&) { return typeOfTensorBoolReduceOp<B>(); },
          [](const s::ReduceOrTensor&) { return typeOfTensorBoolReduceOp<B>(); },
          [natOp2](const s::Add& x) {
            // The domain in the payload decides the type: on naturals the operation works on plain
            // Nat values, otherwise on rational tensors of a common shape.
            return x.domain == s::AddDomain::AddNat ? natOp2() : typeOfTensorOp2(tRat<B>());
          },
          [natOp2](const s::Mul& x) {
            return x.domain == s::MulDomain::MulNat ? natOp2() : typeOfTensorOp2(tRat<B>());
          },
          [](const s::Neg&) { return typeOfTensorOp1(tRat<B>()); },
          [](const s::Sub&) { return typeOfTensorOp2(tRat<B>()); },
          [](const s::Div&) { return typeOfTensorOp2(tRat<B>()); },
          [](const s::Min&) { return typeOfTensorOp2(tRat<B>()); },
          [](const s::Max&) { return typeOfTensorOp2(tRat<B>()); },
          [](const s::PowRat&) {
            // The exponent is one plain Nat for the whole tensor, not a tensor of exponents.
            return forAllDims<B>([](const E& ds) { return arrow(tRatTensor(ds), arrow(tNat<B>(), tRatTensor(ds))); });
          },
          [](const s::ReduceAddRatTensor&) { return typeOfTensorRatReduceOp<B>(); },
          [](const s::ReduceMulRatTensor&) { return typeOfTensorRatReduceOp<B>(); },
          [](const s::ReduceMinRatTensor&) { return typeOfTensorRatReduceOp<B>(); },
          [](const s::ReduceMaxRatTensor&) { return typeOfTensorRatReduceOp<B>(); },
          [](const s::AtTensor&) { return typeOfAtTensor<B>(); },
          [](const s::StackTensor&) { return typeOfStackTensor<B>(); },
          [](const s::ConstTensor&) { return typeOfConstTensor<B>(); },
          [](const s::Iterate&) {
            // The step maps a function on t to a function on t, so it can wrap the remaining
            // iteration. That is the form the step in typeOfVecLiteralCast has.
            return forAllTypes<B>([](const E& t) {
              return arrow(arrow(arrow(t, t), arrow(t, t)), arrow(tNat<B>(), arrow(t, t)));
            });
          },
          [](const s::ForeachTensor&) { return typeOfForeachTensor<B>(); },
          [](const s::AtVector&) { return typeOfAtVector<B>(); },
          [](const s::ForeachVector&) { return typeOfForeachVector<B>(); },
          [](const s::FoldList&) { return typeOfFold(tListRaw<B>()); },
          [](const s::MapList&) { return typeOfMap(tListRaw<B>()); },
      },
      f);
}

}  // namespace quorlan
