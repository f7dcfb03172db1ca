#pragma once
// Tensor primitives of a vocabulary that evaluates tensor operations generically: its kinds of
// tensor literal and its pointwise tensor operations.
//
// `HasPrimitives<B>` is the trait `HasPrimitivesTraits<B>` with
//   static const std::vector<TensorLiteralAccessor<B>>& tensorLiterals();  // in the order tried
//   static const std::vector<TensorOp1Entry<B>>& tensorOp1s();
//   static const std::vector<TensorOp2Entry<B>>& tensorOp2s();

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Data/Builtin/Interface/Accessor.hpp"
#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Code/Value.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

// One kind of tensor literal (boolean, natural, rational, ...). It is built from an equality on
// its element type and the literal's view, an `Accessor` between a value (a builtin applied to no
// arguments) and a tensor of that element type; the kind hides the element type and offers the
// operations the generic tensor rules perform on literals of any kind.
template <Vocabulary B>
class TensorLiteralAccessor {
 public:
  template <class Elem>
  static TensorLiteralAccessor Wrapper(std::function<bool(const Elem&, const Elem&)> equal,
                                       Accessor<Value<B>, syntax::Tensor<Elem>> literal) {
    return TensorLiteralAccessor(std::make_shared<const Model<Elem>>(std::move(equal), std::move(literal)));
  }

  // Whether the value is a literal of this kind.
  bool isLiteral(const Value<B>& v) const { return impl_->isLiteral(v); }

  // For a literal of this kind: the literal of the sub-tensor at index i of its first dimension.
  std::optional<Value<B>> at(const Value<B>& v, std::int64_t i) const { return impl_->at(v, i); }

  // When every element is a literal of this kind: the literal of their tensors stacked along a new
  // first dimension, each of shape `dims`.
  std::optional<Value<B>> stack(const syntax::TensorShape& dims, const std::vector<Value<B>>& elements) const {
    return impl_->stack(dims, elements);
  }

  // For a literal of this kind holding a `ConstantTensor` with no dimensions: the literal of the
  // `ConstantTensor` of shape `dims` and that element. Nothing for any other value, including a
  // literal of this kind in another form.
  std::optional<Value<B>> fill(const Value<B>& v, const syntax::TensorShape& dims) const {
    return impl_->fill(v, dims);
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual bool isLiteral(const Value<B>& v) const = 0;
    virtual std::optional<Value<B>> at(const Value<B>& v, std::int64_t i) const = 0;
    virtual std::optional<Value<B>> stack(const syntax::TensorShape& dims,
                                          const std::vector<Value<B>>& elements) const = 0;
    virtual std::optional<Value<B>> fill(const Value<B>& v, const syntax::TensorShape& dims) const = 0;
  };

  template <class Elem>
  struct Model final : Concept {
    std::function<bool(const Elem&, const Elem&)> equal;
    Accessor<Value<B>, syntax::Tensor<Elem>> literal;

    Model(std::function<bool(const Elem&, const Elem&)> eq, Accessor<Value<B>, syntax::Tensor<Elem>> lit)
        : equal(std::move(eq)), literal(std::move(lit)) {}

    bool isLiteral(const Value<B>& v) const override { return literal.getExpr(v).has_value(); }

    std::optional<Value<B>> at(const Value<B>& v, std::int64_t i) const override {
      std::optional<syntax::Tensor<Elem>> t = literal.getExpr(v);
      if (!t) return std::nullopt;
      return literal.mkExpr(syntax::at(*t, i));
    }

    std::optional<Value<B>> stack(const syntax::TensorShape& dims,
                                  const std::vector<Value<B>>& elements) const override {
      std::vector<syntax::Tensor<Elem>> parts;
      parts.reserve(elements.size());
      for (const Value<B>& e : elements) {
        std::optional<syntax::Tensor<Elem>> t = literal.getExpr(e);
        if (!t) return std::nullopt;
        parts.push_back(std::move(*t));
      }
      return literal.mkExpr(syntax::stack(dims, parts));
    }

    std::optional<Value<B>> fill(const Value<B>& v, const syntax::TensorShape& dims) const override {
      std::optional<syntax::Tensor<Elem>> t = literal.getExpr(v);
      if (!t || !t->isConstant() || t->rank() != 0) return std::nullopt;
      return literal.mkExpr(syntax::ConstantTensor<Elem>(dims, t->constantValue()));
    }
  };

  explicit TensorLiteralAccessor(std::shared_ptr<const Concept> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Concept> impl_;
};

// A unary pointwise operation: its view from a value to its record, and its evaluator.
template <Vocabulary B>
struct TensorOp1Entry {
  Accessor<Value<B>, TensorOp1Args<Value<B>>> accessor;
  std::function<Value<B>(Logger&, const TensorOp1Args<Value<B>>&)> evaluator;
};

// A binary pointwise operation: its view from a value to its record, and its evaluator.
template <Vocabulary B>
struct TensorOp2Entry {
  Accessor<Value<B>, TensorOp2Args<Value<B>>> accessor;
  std::function<Value<B>(Logger&, const TensorOp2Args<Value<B>>&)> evaluator;
};

template <class B>
struct HasPrimitivesTraits {};

template <class B>
concept HasPrimitives = Vocabulary<B> && requires {
  { HasPrimitivesTraits<B>::tensorLiterals() } -> std::same_as<const std::vector<TensorLiteralAccessor<B>>&>;
  { HasPrimitivesTraits<B>::tensorOp1s() } -> std::same_as<const std::vector<TensorOp1Entry<B>>&>;
  { HasPrimitivesTraits<B>::tensorOp2s() } -> std::same_as<const std::vector<TensorOp2Entry<B>>&>;
};

template <HasPrimitives B>
const std::vector<TensorLiteralAccessor<B>>& tensorLiterals() {
  return HasPrimitivesTraits<B>::tensorLiterals();
}
template <HasPrimitives B>
const std::vector<TensorOp1Entry<B>>& tensorOp1s() {
  return HasPrimitivesTraits<B>::tensorOp1s();
}
template <HasPrimitives B>
const std::vector<TensorOp2Entry<B>>& tensorOp2s() {
  return HasPrimitivesTraits<B>::tensorOp2s();
}

}  // namespace quorlan
