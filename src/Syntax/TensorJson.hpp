#pragma once
// JSON form of tensors, in the generic sum encoding:
//   {"tag": "Tensor", "contents": [shape, [elements...]]}
//   {"tag": "ConstantTensor", "contents": [shape, element]}
// Elements go through the caller's element codec.

#include <string>
#include <utility>
#include <vector>

#include "Platform/Json.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::syntax {

// `writeElem(element)` gives the element's JSON value. Cannot fail.
template <class E, class W>
platform::Json tensorToJson(const Tensor<E>& t, W&& writeElem) {
  using platform::Json;
  std::vector<Json> shape;
  shape.reserve(t.shape().size());
  for (std::int64_t d : t.shape()) shape.push_back(Json::integer(d));
  if (t.isConstant()) {
    return Json::object({{"tag", Json::string("ConstantTensor")},
                         {"contents", Json::array({Json::array(std::move(shape)), writeElem(t.constantValue())})}});
  }
  std::vector<Json> elems;
  elems.reserve(static_cast<std::size_t>(t.storedCount()));
  for (std::int64_t i = 0; i < t.storedCount(); ++i) elems.push_back(writeElem(t.stored(i)));
  return Json::object({{"tag", Json::string("Tensor")},
                       {"contents", Json::array({Json::array(std::move(shape)), Json::array(std::move(elems))})}});
}

// `readElem(cursor)` reads one element (failing through the cursor). A
// value of another layout, a negative or overflowing shape, or an element
// count that does not match the shape fails with a located JsonError.
template <class E, class R>
Tensor<E> tensorFromJson(const platform::JsonCursor& c, R&& readElem) {
  const std::string& tag = c.field("tag").asString();
  bool constant = tag == "ConstantTensor";
  if (!constant && tag != "Tensor") c.field("tag").fail("unknown tensor form \"" + tag + "\"");
  platform::JsonCursor contents = c.field("contents");
  std::vector<platform::JsonCursor> parts = contents.elements();
  if (parts.size() != 2) contents.fail("expected 2 elements, found " + std::to_string(parts.size()));
  TensorShape shape;
  std::int64_t product = 1;
  for (const auto& d : parts[0].elements()) {
    std::int64_t v = d.asInt64();
    if (v < 0) d.fail("negative tensor dimension");
    if (__builtin_mul_overflow(product, v, &product)) d.fail("tensor shape too large");
    shape.push_back(v);
  }
  if (constant) return Tensor<E>::constant(std::move(shape), readElem(parts[1]));
  std::vector<platform::JsonCursor> items = parts[1].elements();
  auto n = static_cast<std::int64_t>(items.size());
  if (n != product && !(shape.empty() && n == 0))
    parts[1].fail("tensor of shape " + detail::shapeText(shape) + " holds " + std::to_string(n) + " elements");
  std::vector<E> elems;
  elems.reserve(items.size());
  for (const auto& item : items) elems.push_back(readElem(item));
  return fromVector(std::move(shape), std::move(elems));
}

}  // namespace quorlan::syntax
