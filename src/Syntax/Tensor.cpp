/*
 * Builds, splits, compares and prints tensors that come in two forms: a constant holds one value
 * for its whole shape, a dense one stores its elements in row-major order. fromVector, stack and
 * at choose the form of their result, and compareTensors treats the two forms as different, so
 * that choice shows in equality. Element counts derived from a shape go through
 * checkedShapeProduct, which refuses negative dimensions and overflow. Debug text comes from
 * showTensor, plain text from tensorText.
 */
#include "Syntax/Tensor.hpp"

#include "Syntax/Error.hpp"

#include "Syntax/Rational.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

namespace detail {

void tensorError(const std::string& message) { developerError(platform::text(message)); }

std::string shapeText(const TensorShape& shape) {
  std::string out = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(shape[i]);
  }
  return out + "]";
}

// The empty shape gives 1, the count of a scalar, and a zero dimension gives 0. The sign is tested
// at each step, so a negative dimension after a zero is still refused.
std::int64_t checkedShapeProduct(const TensorShape& shape, const char* operation) {
  std::int64_t n = 1;
  for (std::int64_t d : shape) {
    if (d < 0) tensorError(std::string(operation) + ": negative dimension in shape " + shapeText(shape));
    if (__builtin_mul_overflow(n, d, &n))
      tensorError(std::string(operation) + ": element count of shape " + shapeText(shape) +
                  " overflows");
  }
  return n;
}

}  // namespace detail

namespace {

template <class E>
int compareElem(const E& a, const E& b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

TensorShape tailShape(const TensorShape& s) { return TensorShape(s.begin() + 1, s.end()); }

}  // namespace

template <class E>
Tensor<E> fromVector(TensorShape shape, std::vector<E> elements) {
  std::int64_t n = detail::checkedShapeProduct(shape, "fromVector");
  auto count = static_cast<std::int64_t>(elements.size());
  // A scalar given one element becomes a constant, as in at. No elements at all is also accepted
  // here and gives a dense tensor with nothing stored; a larger count falls through to the
  // mismatch error.
  if (shape.empty()) {
    if (count == 1) return Tensor<E>::constant({}, std::move(elements.front()));
    if (count == 0) return Tensor<E>::denseUnchecked({}, {});
  }
  if (n != count)
    detail::tensorError("fromVector: shape " + detail::shapeText(shape) + " needs " +
                        std::to_string(n) + " elements, got " + std::to_string(count));
  return Tensor<E>::denseUnchecked(std::move(shape), std::move(elements));
}

template <class E>
std::int64_t elementCount(const Tensor<E>& t) {
  // The stored count is the answer for a dense tensor, so a rank 0 one built from no elements
  // reports 0, although its shape multiplies out to 1.
  if (t.isDense()) return t.storedCount();
  return detail::checkedShapeProduct(t.shape(), "elementCount");
}

template <class E>
std::vector<E> toVector(const Tensor<E>& t) {
  std::vector<E> out;
  if (t.isConstant()) {
    std::int64_t n = detail::checkedShapeProduct(t.shape(), "toVector");
    out.assign(static_cast<std::size_t>(n), static_cast<E>(t.constantValue()));
    return out;
  }
  out.reserve(static_cast<std::size_t>(t.storedCount()));
  for (std::int64_t i = 0; i < t.storedCount(); ++i) out.push_back(static_cast<E>(t.stored(i)));
  return out;
}

// Joins the parts along a new first dimension: three parts of shape [2] give shape [3, 2].
// subShape is passed separately because an empty list of parts has no shape to read; the result is
// then dense with first dimension 0.
template <class E>
Tensor<E> stack(const TensorShape& subShape, const std::vector<Tensor<E>>& parts) {
  TensorShape shape;
  shape.reserve(subShape.size() + 1);
  shape.push_back(static_cast<std::int64_t>(parts.size()));
  shape.insert(shape.end(), subShape.begin(), subShape.end());
  std::int64_t subCount = detail::checkedShapeProduct(subShape, "stack");
  // Called for its check alone: a total count that does not fit in 64 bits is refused before any
  // elements are reserved.
  detail::checkedShapeProduct(shape, "stack");
  // False for an empty list, since the constant case below reads parts.front().
  bool allConstant = !parts.empty();
  for (const auto& p : parts) {
    if (p.shape() != subShape)
      detail::tensorError("stack: part of shape " + detail::shapeText(p.shape()) +
                          " where shape " + detail::shapeText(subShape) + " is expected");
    // Equal shapes do not settle the count: a dense scalar may store nothing, and would leave a
    // gap in the joined elements.
    if (p.isDense() && p.storedCount() != subCount)
      detail::tensorError("stack: part of shape " + detail::shapeText(p.shape()) + " holds " +
                          std::to_string(p.storedCount()) + " elements");
    allConstant = allConstant && p.isConstant();
  }
  // Equal constants stay one constant, with no elements written out. Constants that differ are
  // expanded below, subCount copies each.
  if (allConstant) {
    bool same = true;
    for (const auto& p : parts) same = same && !(p.constantValue() != parts.front().constantValue());
    if (same) return Tensor<E>::constant(std::move(shape), static_cast<E>(parts.front().constantValue()));
  }
  std::vector<E> elems;
  elems.reserve(static_cast<std::size_t>(subCount) * parts.size());
  for (const auto& p : parts) {
    if (p.isConstant()) {
      for (std::int64_t i = 0; i < subCount; ++i) elems.push_back(static_cast<E>(p.constantValue()));
    } else {
      for (std::int64_t i = 0; i < p.storedCount(); ++i) elems.push_back(static_cast<E>(p.stored(i)));
    }
  }
  return Tensor<E>::denseUnchecked(std::move(shape), std::move(elems));
}

template <class E>
Tensor<E> at(const Tensor<E>& t, std::int64_t i) {
  if (t.rank() == 0) detail::tensorError("at: tensor of rank 0 has no first dimension");
  std::int64_t first = t.shape().front();
  if (i < 0 || i >= first)
    detail::tensorError("at: index " + std::to_string(i) + " out of range for first dimension " +
                        std::to_string(first));
  TensorShape sub = tailShape(t.shape());
  if (t.isConstant()) return Tensor<E>::constant(std::move(sub), static_cast<E>(t.constantValue()));
  std::int64_t subCount = detail::checkedShapeProduct(sub, "at");
  if (t.storedCount() != subCount * first)
    detail::tensorError("at: shape " + detail::shapeText(t.shape()) + " holds " +
                        std::to_string(t.storedCount()) + " elements");
  // A single element comes back as a constant, the same form fromVector gives a scalar, so the two
  // compare equal when their values do.
  if (sub.empty()) return Tensor<E>::constant({}, static_cast<E>(t.stored(i)));
  // Part i is the run of subCount elements starting at i * subCount: for shape [2, 3] and i = 1,
  // three elements from position 3, with shape [3].
  return t.subView(std::move(sub), i * subCount, subCount);
}

template <class E>
std::vector<Tensor<E>> unstack(const Tensor<E>& t) {
  if (t.rank() == 0) detail::tensorError("unstack: tensor of rank 0 has no first dimension");
  std::vector<Tensor<E>> out;
  std::int64_t first = t.shape().front();
  out.reserve(static_cast<std::size_t>(first));
  for (std::int64_t i = 0; i < first; ++i) out.push_back(at(t, i));
  return out;
}

// Orders by form first, dense below constant, then by shape, then by elements. A dense tensor and
// a constant one are therefore unequal even when toVector gives the same list for both.
template <class E>
int compareTensors(const Tensor<E>& a, const Tensor<E>& b) {
  if (a.isConstant() != b.isConstant()) return a.isDense() ? -1 : 1;
  if (a.shape() != b.shape()) return a.shape() < b.shape() ? -1 : 1;
  if (a.isConstant()) return compareElem<E>(a.constantValue(), b.constantValue());
  std::int64_t n = std::min(a.storedCount(), b.storedCount());
  // Two tensors reading the same storage through the same positions and offset agree on their
  // common prefix, so the loop is skipped; the stored counts still decide below.
  if (a.storage() == b.storage() && a.storagePositions() == b.storagePositions() &&
      a.storageOffset() == b.storageOffset()) {
    n = 0;  // the same elements
  }
  for (std::int64_t i = 0; i < n; ++i) {
    int c = compareElem<E>(a.stored(i), b.stored(i));
    if (c != 0) return c;
  }
  if (a.storedCount() != b.storedCount()) return a.storedCount() < b.storedCount() ? -1 : 1;
  return 0;
}

template <class E>
bool operator==(const Tensor<E>& a, const Tensor<E>& b) {
  return compareTensors(a, b) == 0;
}

std::int64_t flattenIndices(const TensorShape& shape, const TensorIndices& indices) {
  if (shape.size() != indices.size())
    detail::tensorError("flattenIndices: " + std::to_string(indices.size()) +
                        " indices for shape " + detail::shapeText(shape));
  std::int64_t pos = 0;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    if (indices[k] < 0 || indices[k] >= shape[k])
      detail::tensorError("flattenIndices: index " + std::to_string(indices[k]) +
                          " out of range for dimension " + std::to_string(shape[k]));
    // Row-major position, built one dimension at a time: indices [1, 2, 3] in shape [2, 3, 4] give
    // 1, then 1 * 3 + 2 = 5, then 5 * 4 + 3 = 23. Empty indices for the empty shape give 0.
    if (__builtin_mul_overflow(pos, shape[k], &pos) || __builtin_add_overflow(pos, indices[k], &pos))
      detail::tensorError("flattenIndices: position overflows for shape " + detail::shapeText(shape));
  }
  return pos;
}

std::string showTensorIndices(const TensorIndices& indices) {
  std::string out;
  for (std::int64_t i : indices) {
    out += '!';
    out += std::to_string(i);
  }
  return out;
}

namespace {
// showElem serves the debug form and takes a precedence so that negative numbers can be
// parenthesised; elemText serves the plain text and needs none.
std::string showElem(bool b, int) { return show::boolean(b); }
std::string showElem(std::int64_t v, int prec) { return show::integer(v, prec); }
std::string showElem(const mpq_class& q, int prec) { return showRational(q, prec); }
std::string elemText(bool b) { return b ? "True" : "False"; }
std::string elemText(std::int64_t v) { return std::to_string(v); }
std::string elemText(const mpq_class& q) { return prettyRationalText(q); }

std::string shapeShow(const TensorShape& s) {
  std::vector<std::string> items;
  for (auto d : s) items.push_back(std::to_string(d));
  return show::list(items);
}
}  // namespace

template <class E>
std::string showTensor(const Tensor<E>& t, int prec) {
  // The value is a constructor argument here, so a negative one gets parentheses, as in
  // "ConstantTensor [3] (-2)". Dense elements are shown at precedence 0 because the list's
  // brackets and commas already separate them.
  if (t.isConstant())
    return show::con("ConstantTensor", {shapeShow(t.shape()), showElem(t.constantValue(), show::appPrec)},
                     prec);
  std::vector<std::string> items;
  for (std::int64_t i = 0; i < t.storedCount(); ++i) items.push_back(showElem(t.stored(i), 0));
  return show::con("Tensor", {shapeShow(t.shape()), show::list(items)}, prec);
}

template <class E>
std::string tensorText(const Tensor<E>& t) {
  // The first function gives the text of one element; the second joins the parts it receives, so
  // "1" and "2" become "[1, 2]".
  return foldMapTensor([](const auto& e) { return elemText(e); },
                       [](const TensorShape&, std::vector<std::string> parts) {
                         std::string out = "[";
                         for (std::size_t i = 0; i < parts.size(); ++i) {
                           if (i) out += ", ";
                           out += parts[i];
                         }
                         return out + "]";
                       },
                       t);
}

// The template bodies live in this file, so other files can link only against the element types
// instantiated here. A new element type needs its own line below and overloads of showElem and
// elemText; a new function template used elsewhere needs an entry in this list.
#define QUORLAN_TENSOR_INSTANCES(E)                                                   \
  template Tensor<E> fromVector<E>(TensorShape, std::vector<E>);                     \
  template std::int64_t elementCount<E>(const Tensor<E>&);                           \
  template std::vector<E> toVector<E>(const Tensor<E>&);                             \
  template Tensor<E> stack<E>(const TensorShape&, const std::vector<Tensor<E>>&);    \
  template Tensor<E> at<E>(const Tensor<E>&, std::int64_t);                          \
  template std::vector<Tensor<E>> unstack<E>(const Tensor<E>&);                      \
  template int compareTensors<E>(const Tensor<E>&, const Tensor<E>&);                \
  template bool operator==<E>(const Tensor<E>&, const Tensor<E>&);                  \
  template std::string showTensor<E>(const Tensor<E>&, int);                         \
  template std::string tensorText<E>(const Tensor<E>&);

QUORLAN_TENSOR_INSTANCES(bool)
QUORLAN_TENSOR_INSTANCES(std::int64_t)
QUORLAN_TENSOR_INSTANCES(mpq_class)

#undef QUORLAN_TENSOR_INSTANCES

}  // namespace quorlan::syntax
