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

// Where a vocabulary's literals of element type Elem keep their tensor: `peek(v)` gives the tensor
// of a literal of that kind in place (null for any other value) and `make(t)` builds the literal.
// A vocabulary that specialises it spares the generic rules a copy of the tensor (its shape) and
// the accessor's calls each time they look at an operand; without it they go through the
// literal's accessor.
template <class B, class Elem>
struct TensorLiteralPeek {};

template <class B, class Elem>
concept PeeksTensorLiterals = requires(const Value<B>& v, syntax::Tensor<Elem> t) {
  { TensorLiteralPeek<B, Elem>::peek(v) } -> std::same_as<const syntax::Tensor<Elem>*>;
  { TensorLiteralPeek<B, Elem>::make(std::move(t)) } -> std::same_as<Value<B>>;
};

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
  // The same, with the vocabulary's in-place reading and direct building of such literals (see
  // `TensorLiteralPeek`), which then replace the accessor's.
  template <class Elem>
  static TensorLiteralAccessor Wrapper(std::function<bool(const Elem&, const Elem&)> equal,
                                       Accessor<Value<B>, syntax::Tensor<Elem>> literal,
                                       const syntax::Tensor<Elem>* (*peek)(const Value<B>&),
                                       Value<B> (*make)(syntax::Tensor<Elem>)) {
    return TensorLiteralAccessor(
        std::make_shared<const Model<Elem>>(std::move(equal), std::move(literal), peek, make));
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
    const syntax::Tensor<Elem>* (*peek)(const Value<B>&);
    Value<B> (*make)(syntax::Tensor<Elem>);

    Model(std::function<bool(const Elem&, const Elem&)> eq, Accessor<Value<B>, syntax::Tensor<Elem>> lit,
          const syntax::Tensor<Elem>* (*pk)(const Value<B>&) = nullptr, Value<B> (*mk)(syntax::Tensor<Elem>) = nullptr)
        : equal(std::move(eq)), literal(std::move(lit)), peek(pk), make(mk) {}

    // The literal's tensor: in place when the kind can peek at it, else copied into `copy`.
    const syntax::Tensor<Elem>* read(const Value<B>& v, std::optional<syntax::Tensor<Elem>>& copy) const {
      if (peek) return peek(v);
      copy = literal.getExpr(v);
      return copy ? &*copy : nullptr;
    }
    Value<B> build(syntax::Tensor<Elem> t) const { return make ? make(std::move(t)) : literal.mkExpr(t); }

    bool isLiteral(const Value<B>& v) const override {
      std::optional<syntax::Tensor<Elem>> copy;
      return read(v, copy) != nullptr;
    }

    std::optional<Value<B>> at(const Value<B>& v, std::int64_t i) const override {
      std::optional<syntax::Tensor<Elem>> copy;
      const syntax::Tensor<Elem>* t = read(v, copy);
      if (!t) return std::nullopt;
      return build(syntax::at(*t, i));
    }

    std::optional<Value<B>> stack(const syntax::TensorShape& dims,
                                  const std::vector<Value<B>>& elements) const override {
      std::vector<syntax::Tensor<Elem>> parts;
      parts.reserve(elements.size());
      for (const Value<B>& e : elements) {
        std::optional<syntax::Tensor<Elem>> copy;
        const syntax::Tensor<Elem>* t = read(e, copy);
        if (!t) return std::nullopt;
        parts.push_back(copy ? std::move(*copy) : *t);
      }
      return build(syntax::stack(dims, parts));
    }

    std::optional<Value<B>> fill(const Value<B>& v, const syntax::TensorShape& dims) const override {
      std::optional<syntax::Tensor<Elem>> copy;
      const syntax::Tensor<Elem>* t = read(v, copy);
      if (!t || !t->isConstant() || t->rank() != 0) return std::nullopt;
      return build(syntax::ConstantTensor<Elem>(dims, t->constantValue()));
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
