#pragma once
// Tensors: dense (shape, elements in row-major order) or constant (shape, one
// value every element takes). Storage is shared: copying a tensor, and
// `at`/`unstack` of a dense tensor, never copy elements. A dense tensor may
// keep its elements indexed: each distinct value stored once, and one 4-byte
// position per element (`IndexedStorage`); only its memory differs.
//
// The non-higher-order operations are defined in Tensor.cpp for bool,
// std::int64_t and mpq_class (declared in Syntax/Rational.hpp); the ones that
// take a function are templates here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlan::syntax {

using TensorShape = std::vector<std::int64_t>;
using TensorIndices = std::vector<std::int64_t>;

// Booleans are stored as bytes so that elements stay addressable.
template <class E>
struct TensorStorage {
  using type = E;
};
template <>
struct TensorStorage<bool> {
  using type = std::uint8_t;
};

// The storage of dense tensors whose elements repeat: every distinct value is
// held once in `values`, and `positions[k]` is the index in `values` of the
// k-th stored element. Large datasets hold few distinct values (images scaled
// from bytes hold at most 256), and this keeps them at 4 bytes per element.
template <class S>
struct IndexedStorage {
  std::vector<S> values;
  std::vector<std::uint32_t> positions;
};

namespace detail {
// Raises the developer error for a broken tensor invariant; `message` is one
// line naming the operation and the offending sizes.
[[noreturn]] void tensorError(const std::string& message);
std::string shapeText(const TensorShape& shape);
// The number of elements of a shape, with checked arithmetic (developer
// error on a negative dimension or overflow).
std::int64_t checkedShapeProduct(const TensorShape& shape, const char* operation);
}  // namespace detail

template <class E>
class Tensor {
 public:
  using Stored = typename TensorStorage<E>::type;
  using Ref = std::conditional_t<std::is_same_v<E, bool>, bool, const E&>;

  // The dense tensor of the given shape; the caller guarantees the element
  // count (use `fromVector` for a checked build).
  static Tensor denseUnchecked(TensorShape shape, std::vector<E> elements) {
    Tensor t;
    t.constant_ = false;
    t.shape_ = std::move(shape);
    t.count_ = static_cast<std::int64_t>(elements.size());
    if constexpr (std::is_same_v<E, bool>) {
      t.data_ = std::make_shared<const std::vector<Stored>>(elements.begin(), elements.end());
    } else {
      t.data_ = std::make_shared<const std::vector<Stored>>(std::move(elements));
    }
    return t;
  }
  static Tensor constant(TensorShape shape, E value) {
    Tensor t;
    t.constant_ = true;
    t.shape_ = std::move(shape);
    t.count_ = 1;
    t.data_ = std::make_shared<const std::vector<Stored>>(1, static_cast<Stored>(std::move(value)));
    return t;
  }
  // A view of `count` stored elements of `data` from `offset`.
  static Tensor view(TensorShape shape, std::shared_ptr<const std::vector<Stored>> data,
                     std::int64_t offset, std::int64_t count) {
    Tensor t;
    t.constant_ = false;
    t.shape_ = std::move(shape);
    t.data_ = std::move(data);
    t.offset_ = offset;
    t.count_ = count;
    return t;
  }
  // A view of `count` elements of indexed storage from position `offset`:
  // element i is `values[positions[offset + i]]`. The view keeps the storage
  // alive; its `positions` must not reallocate afterwards (reserve them in
  // full before the first view is taken).
  static Tensor indexedView(TensorShape shape, std::shared_ptr<const IndexedStorage<Stored>> storage,
                            std::int64_t offset, std::int64_t count) {
    Tensor t;
    t.constant_ = false;
    t.shape_ = std::move(shape);
    t.positions_ = storage->positions.data();
    t.data_ = std::shared_ptr<const std::vector<Stored>>(storage, &storage->values);
    t.offset_ = offset;
    t.count_ = count;
    return t;
  }

  // The dense tensor of the given shape holding `count` of this dense
  // tensor's stored elements from `first`, sharing its storage.
  Tensor subView(TensorShape shape, std::int64_t first, std::int64_t count) const {
    Tensor t = *this;
    t.shape_ = std::move(shape);
    t.offset_ = offset_ + first;
    t.count_ = count;
    return t;
  }

  bool isConstant() const { return constant_; }
  bool isDense() const { return !constant_; }
  const TensorShape& shape() const { return shape_; }
  std::int64_t rank() const { return static_cast<std::int64_t>(shape_.size()); }

  // Dense: the number of stored elements. Constant: 1.
  std::int64_t storedCount() const { return count_; }
  // Dense: the i-th element in row-major order. Constant: the value (i ignored).
  Ref stored(std::int64_t i) const {
    auto k = static_cast<std::size_t>(offset_ + (constant_ ? 0 : i));
    if (positions_) k = positions_[k];
    return static_cast<Ref>((*data_)[k]);
  }
  // The value of a constant tensor.
  Ref constantValue() const { return static_cast<Ref>((*data_)[static_cast<std::size_t>(offset_)]); }

  // The stored values (for indexed storage, the distinct values), the
  // positions into them (null unless indexed), and where this tensor's
  // elements start.
  const std::shared_ptr<const std::vector<Stored>>& storage() const { return data_; }
  const std::uint32_t* storagePositions() const { return positions_; }
  std::int64_t storageOffset() const { return offset_; }

 private:
  Tensor() = default;
  bool constant_ = true;
  TensorShape shape_;
  std::shared_ptr<const std::vector<Stored>> data_;
  // Owned by the same storage as `data_`.
  const std::uint32_t* positions_ = nullptr;
  std::int64_t offset_ = 0;
  std::int64_t count_ = 0;
};

// ConstantTensor(shape, v): every element is v.
template <class E>
Tensor<E> ConstantTensor(TensorShape shape, E value) {
  return Tensor<E>::constant(std::move(shape), std::move(value));
}
inline Tensor<bool> ConstantTensor(TensorShape shape, bool value) {
  return Tensor<bool>::constant(std::move(shape), value);
}

// The scalar ConstantTensor([], v).
template <class E>
Tensor<E> ZeroDimTensor(E value) {
  return Tensor<E>::constant({}, std::move(value));
}

template <class E>
const TensorShape& shapeOf(const Tensor<E>& t) {
  return t.shape();
}

// Values that have a shape.
template <class T>
concept HasShape = requires(const T& t) {
  { shapeOf(t) } -> std::convertible_to<TensorShape>;
};

// The tensor of that shape holding the elements in row-major order. An empty
// shape with one element gives ConstantTensor([], e); an empty shape with no
// element gives the empty tensor; any other count that differs from the shape
// product is a developer error.
template <class E>
Tensor<E> fromVector(TensorShape shape, std::vector<E> elements);

// All elements in row-major order (a constant tensor repeats its value).
template <class E>
std::vector<E> toVector(const Tensor<E>& t);
template <class E>
std::vector<E> toList(const Tensor<E>& t) {
  return toVector(t);
}

// The number of elements the tensor stands for.
template <class E>
std::int64_t elementCount(const Tensor<E>& t);

// Stacks tensors of shape `subShape` along a new first dimension. All
// constant with one value gives a constant tensor; otherwise dense.
template <class E>
Tensor<E> stack(const TensorShape& subShape, const std::vector<Tensor<E>>& parts);
// The sub-tensors along the first dimension (views of a dense tensor).
template <class E>
std::vector<Tensor<E>> unstack(const Tensor<E>& t);
// The sub-tensor at index i of the first dimension.
template <class E>
Tensor<E> at(const Tensor<E>& t, std::int64_t i);

// Structural: form (dense before constant), shape, then elements.
template <class E>
bool operator==(const Tensor<E>& a, const Tensor<E>& b);
template <class E>
int compareTensors(const Tensor<E>& a, const Tensor<E>& b);
template <class E>
bool operator<(const Tensor<E>& a, const Tensor<E>& b) {
  return compareTensors(a, b) < 0;
}

// Debug form: "Tensor [2] [1,2]", "ConstantTensor [] True"; parenthesised at
// precedence 11.
template <class E>
std::string showTensor(const Tensor<E>& t, int prec = 0);
// Printed form as flat text: nested bracketed lists "[[True, False], [1, 2]]";
// a rank-0 tensor prints its element (booleans "True"/"False", rationals by
// their printed form).
template <class E>
std::string tensorText(const Tensor<E>& t);

// Position of an element in the row-major flattening.
std::int64_t flattenIndices(const TensorShape& shape, const TensorIndices& indices);
// "!0!1" for [0, 1]; "" for [].
std::string showTensorIndices(const TensorIndices& indices);

// ---- higher-order operations --------------------------------------------

namespace detail {
template <class A, class B>
void checkSameShape(const Tensor<A>& a, const Tensor<B>& b, const char* operation) {
  if (a.shape() != b.shape())
    tensorError(std::string(operation) + ": shapes differ: " + shapeText(a.shape()) + " and " +
                shapeText(b.shape()));
}
}  // namespace detail

// f applied to every element; same shape; a constant stays constant.
template <class E, class F>
auto mapTensor(F&& f, const Tensor<E>& t) -> Tensor<std::decay_t<decltype(f(t.stored(0)))>> {
  using R = std::decay_t<decltype(f(t.stored(0)))>;
  if (t.isConstant()) return Tensor<R>::constant(t.shape(), f(t.constantValue()));
  std::vector<R> out;
  out.reserve(static_cast<std::size_t>(t.storedCount()));
  for (std::int64_t i = 0; i < t.storedCount(); ++i) out.push_back(f(t.stored(i)));
  return Tensor<R>::denseUnchecked(t.shape(), std::move(out));
}

// f applied to corresponding elements, the first tensor's first; the shapes
// must agree. Two constants give a constant.
template <class A, class B, class F>
auto zipWithTensor(F&& f, const Tensor<A>& a, const Tensor<B>& b)
    -> Tensor<std::decay_t<decltype(f(a.stored(0), b.stored(0)))>> {
  using R = std::decay_t<decltype(f(a.stored(0), b.stored(0)))>;
  detail::checkSameShape(a, b, "zipWithTensor");
  if (a.isConstant() && b.isConstant())
    return Tensor<R>::constant(a.shape(), f(a.constantValue(), b.constantValue()));
  std::int64_t n = a.isConstant() ? b.storedCount() : a.storedCount();
  if (a.isDense() && b.isDense() && a.storedCount() != b.storedCount())
    detail::tensorError("zipWithTensor: element counts differ");
  std::vector<R> out;
  out.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out.push_back(f(a.stored(i), b.stored(i)));
  return Tensor<R>::denseUnchecked(a.shape(), std::move(out));
}

// Left fold f(acc, element) over the elements in row-major order, from the
// value of the rank-0 tensor `start`; the result is ConstantTensor([], acc).
template <class A, class E, class F>
Tensor<A> foldTensor(F&& f, const Tensor<A>& start, const Tensor<E>& t) {
  if (!start.isConstant() || start.rank() != 0)
    detail::tensorError("foldTensor: start value of shape " + detail::shapeText(start.shape()) +
                        " is not a scalar");
  A acc = start.constantValue();
  if (t.isConstant()) {
    std::int64_t n = detail::checkedShapeProduct(t.shape(), "foldTensor");
    for (std::int64_t i = 0; i < n; ++i) acc = f(std::move(acc), t.constantValue());
  } else {
    for (std::int64_t i = 0; i < t.storedCount(); ++i) acc = f(std::move(acc), t.stored(i));
  }
  return Tensor<A>::constant({}, std::move(acc));
}

namespace detail {
template <class R, class Leaf, class Node, class Get>
R foldMapLevel(Leaf& leaf, Node& node, const TensorShape& shape, std::size_t level,
               std::int64_t& next, Get& get) {
  if (level == shape.size()) return leaf(get(next++));
  TensorShape sub(shape.begin() + static_cast<std::ptrdiff_t>(level) + 1, shape.end());
  std::vector<R> parts;
  parts.reserve(static_cast<std::size_t>(shape[level] > 0 ? shape[level] : 0));
  for (std::int64_t i = 0; i < shape[level]; ++i)
    parts.push_back(foldMapLevel<R>(leaf, node, shape, level + 1, next, get));
  return node(sub, std::move(parts));
}
}  // namespace detail

// Folds a shape and its row-major elements bottom-up: `leaf` maps an element,
// `node` combines one dimension level given the shape of its sub-tensors and
// their results in index order. An empty shape gives leaf of the one element.
template <class E, class Leaf, class Node>
auto foldMapTensorLike(Leaf&& leaf, Node&& node, const TensorShape& shape,
                       const std::vector<E>& elements) -> std::decay_t<decltype(leaf(elements[0]))> {
  using R = std::decay_t<decltype(leaf(elements[0]))>;
  std::int64_t n = detail::checkedShapeProduct(shape, "foldMapTensorLike");
  if (n != static_cast<std::int64_t>(elements.size()))
    detail::tensorError("foldMapTensorLike: shape " + detail::shapeText(shape) + " needs " +
                        std::to_string(n) + " elements, got " + std::to_string(elements.size()));
  std::int64_t next = 0;
  auto get = [&](std::int64_t i) -> const E& { return elements[static_cast<std::size_t>(i)]; };
  return detail::foldMapLevel<R>(leaf, node, shape, 0, next, get);
}

// The same over a tensor; a constant tensor folds as if expanded.
template <class E, class Leaf, class Node>
auto foldMapTensor(Leaf&& leaf, Node&& node, const Tensor<E>& t)
    -> std::decay_t<decltype(leaf(t.stored(0)))> {
  using R = std::decay_t<decltype(leaf(t.stored(0)))>;
  if (t.isDense() && t.rank() == 0 && t.storedCount() == 0) {
    // The empty tensor (empty shape, no element): one level with no parts.
    return node(TensorShape{}, std::vector<R>{});
  }
  std::int64_t n = elementCount(t);
  if (t.isDense() && t.storedCount() != n) {
    detail::tensorError("foldMapTensor: shape " + detail::shapeText(t.shape()) + " holds " +
                        std::to_string(t.storedCount()) + " elements");
  }
  std::int64_t next = 0;
  auto get = [&](std::int64_t i) -> typename Tensor<E>::Ref { return t.stored(i); };
  return detail::foldMapLevel<R>(leaf, node, t.shape(), 0, next, get);
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// Runs f on the elements in row-major order (once for a constant tensor) and
// returns a tensor of the same shape and form holding the results. When f
// returns std::optional, the first empty result stops the walk and the whole
// result is empty; exceptions thrown by f stop it as well.
template <class E, class F>
auto traverseTensor(F&& f, const Tensor<E>& t) {
  using Res = std::decay_t<decltype(f(t.stored(0)))>;
  if constexpr (detail::IsOptional<Res>::value) {
    using R = typename Res::value_type;
    if (t.isConstant()) {
      Res r = f(t.constantValue());
      if (!r) return std::optional<Tensor<R>>{};
      return std::optional<Tensor<R>>{Tensor<R>::constant(t.shape(), std::move(*r))};
    }
    std::vector<R> out;
    out.reserve(static_cast<std::size_t>(t.storedCount()));
    for (std::int64_t i = 0; i < t.storedCount(); ++i) {
      Res r = f(t.stored(i));
      if (!r) return std::optional<Tensor<R>>{};
      out.push_back(std::move(*r));
    }
    return std::optional<Tensor<R>>{Tensor<R>::denseUnchecked(t.shape(), std::move(out))};
  } else {
    return mapTensor(std::forward<F>(f), t);
  }
}

}  // namespace quorlan::syntax
