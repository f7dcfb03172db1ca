/*
 * Checks the JSON form of tensors in both directions. Written text is compared literally, then
 * read back and compared with the tensor it came from, while malformed values must raise a
 * JsonError with a fixed reason. Elements are converted by functions passed in, so the same calls
 * serve rationals, booleans and integers.
 */
#include <gtest/gtest.h>

#include "Platform/JsonGmp.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/TensorJson.hpp"

namespace quorlan::syntax {
namespace {

using platform::Json;
using platform::JsonCursor;
using platform::JsonError;

Json writeRat(const mpq_class& q) { return platform::jsonRational(q); }
mpq_class readRat(const JsonCursor& c) { return platform::asRational(c); }

TEST(TensorJson, LayoutAndRoundTrip) {
  Tensor<mpq_class> dense = fromVector<mpq_class>({2}, {mpq_class(1, 2), mpq_class(-3)});
  Json j = tensorToJson(dense, writeRat);
  // Ascending key order makes the text predictable. `contents` is a pair, the shape and then the
  // elements, and the whole number -3 still gets a denominator of 1.
  EXPECT_EQ(platform::writeJsonCompact(j, platform::JsonKeyOrder::Ascending),
            "{\"contents\":[[2],[{\"denominator\":2,\"numerator\":1},{\"denominator\":1,\"numerator\":-3}]],"
            "\"tag\":\"Tensor\"}");
  EXPECT_EQ(tensorFromJson<mpq_class>(JsonCursor(j), readRat), dense);

  Tensor<bool> scalar = ZeroDimTensor(true);
  Json js = tensorToJson(scalar, [](bool b) { return Json::boolean(b); });
  // The constant form writes its one value where the dense form has a list.
  EXPECT_EQ(platform::writeJsonCompact(js, platform::JsonKeyOrder::Ascending),
            "{\"contents\":[[],true],\"tag\":\"ConstantTensor\"}");
  EXPECT_EQ(tensorFromJson<bool>(JsonCursor(js), [](const JsonCursor& c) { return c.asBoolean(); }), scalar);

  // The empty shape without an element must come back dense and empty, not as a scalar.
  Tensor<mpq_class> empty = fromVector<mpq_class>({}, {});
  EXPECT_EQ(tensorFromJson<mpq_class>(JsonCursor(tensorToJson(empty, writeRat)), readRat), empty);
}

TEST(TensorJson, MalformedValuesFailWithAPath) {
  struct Row {
    const char* json;
    const char* reason;
  };
  // Each row breaks one rule. In the third, 4294967296 is 2^32, so the two dimensions multiply to
  // 2^64, more than 64 bits can hold.
  const Row rows[] = {
      {R"({"tag":"Tensor","contents":[[3],[1,2]]})", "tensor of shape [3] holds 2 elements"},
      {R"({"tag":"Tensor","contents":[[-1],[]]})", "negative tensor dimension"},
      {R"({"tag":"Tensor","contents":[[4294967296,4294967296],[]]})", "tensor shape too large"},
      {R"({"tag":"Matrix","contents":[[1],[1]]})", "unknown tensor form \"Matrix\""},
      {R"({"tag":"Tensor","contents":[[1]]})", "expected 2 elements, found 1"},
  };
  for (const Row& r : rows) {
    Json j = platform::parseJson(r.json);
    try {
      // The call has to throw; its result is of no use, and reaching the next line is the failure.
      tensorFromJson<std::int64_t>(JsonCursor(j), [](const JsonCursor& c) { return c.asInt64(); });
      ADD_FAILURE() << r.json;
    } catch (const JsonError& e) {
      EXPECT_EQ(e.reason(), r.reason) << r.json;
      EXPECT_FALSE(e.path().empty());
    }
  }
}

}  // namespace
}  // namespace quorlan::syntax
