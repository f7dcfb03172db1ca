/*
 * Takes arrays through encodeIdx and decodeIdx and pins the bytes between them: two zero bytes, a
 * type code, a dimension count, a four-byte big-endian size per dimension, then the elements. The
 * two directions report errors differently: decodeIdx returns a variant of data or a failure with
 * a reason, while encodeIdx throws IdxEncodeError. Decoded content sits behind one of three
 * pointers, for integers, floats or doubles, and the tests check which one is set. Round trips
 * cover the extremes of each element type, and malformed input covers headers whose sizes disagree
 * with the data.
 */
#include "Platform/Idx/Idx.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quorlan::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A failure is recorded without ending the test, and the caller goes on with a default IdxData.
IdxData decodeOk(const Bytes& bytes) {
  auto r = decodeIdx(bytes);
  if (auto* f = std::get_if<IdxDecodeFailure>(&r)) {
    ADD_FAILURE() << "decoding failed: " << f->reason;
    return {};
  }
  return std::get<IdxData>(r);
}

// The floating content, whichever width it was stored at.
std::vector<double> floating(const IdxData& d) {
  // Exactly one pointer may be set: if both are null or both are set, the two sides are equal and
  // the check fails.
  EXPECT_NE(d.floats == nullptr, d.doubles == nullptr);
  std::vector<double> out;
  const std::size_t n = d.floats ? d.floats->size() : d.doubles ? d.doubles->size() : 0;
  for (std::size_t i = 0; i < n; ++i) out.push_back(d.floatingAt(i));
  return out;
}

TEST(Idx, HandWrittenLayout) {
  // Type 0x08, two dimensions of sizes 2 and 3, then 2 x 3 = 6 one-byte elements in row order.
  const Bytes bytes{0, 0, 0x08, 2, 0, 0, 0, 2, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6};
  IdxData d = decodeOk(bytes);
  EXPECT_EQ(d.kind(), IdxElementKind::Integral);
  EXPECT_EQ(d.dimensions, (std::vector<std::int64_t>{2, 3}));
  ASSERT_TRUE(d.integers);
  EXPECT_EQ(*d.integers, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(d.floats || d.doubles);
  const std::vector<std::int64_t> content{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(encodeIdx(IdxElementType::UnsignedByte, {2, 3}, content), bytes);
}

TEST(Idx, IntegralExtremesRoundTrip) {
  struct Case {
    IdxElementType type;
    std::vector<std::int64_t> values;
  };
  const std::vector<Case> cases{
      {IdxElementType::UnsignedByte, {0, 255, 7}},
      {IdxElementType::SignedByte, {-128, 127, -1}},
      {IdxElementType::Int16, {-32768, 32767, -2}},
      {IdxElementType::Int32, {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), -3}},
  };
  for (const Case& c : cases) {
    const std::vector<std::int64_t> dims{static_cast<std::int64_t>(c.values.size())};
    Bytes bytes = encodeIdx(c.type, dims, c.values);
    // One dimension makes the header 4 + 4 = 8 bytes, so three Int16 values take 8 + 3 x 2 = 14
    // bytes in all.
    EXPECT_EQ(bytes.size(), 8 + c.values.size() * idxElementWidth(c.type));
    IdxData d = decodeOk(bytes);
    EXPECT_EQ(d.elementType, c.type);
    ASSERT_TRUE(d.integers);
    EXPECT_EQ(*d.integers, c.values);
  }
}

TEST(Idx, FloatingExtremesRoundTrip) {
  const double smallestFloatSubnormal = std::ldexp(1.0, -149);
  // 0.1f is already rounded to float, so storing it in four bytes loses nothing. A plain 0.1 would
  // come back changed, which is why it appears only in the Float64 list.
  const std::vector<double> float32Values{0.0, -0.0, smallestFloatSubnormal, 0.1f, -3.5};
  const std::vector<double> float64Values{0.0, -0.0, smallestFloatSubnormal, DBL_MAX, 0.1};
  for (auto [type, values] : {std::pair{IdxElementType::Float32, float32Values},
                              std::pair{IdxElementType::Float64, float64Values}}) {
    IdxData d = decodeOk(encodeIdx(type, {static_cast<std::int64_t>(values.size())}, values));
    EXPECT_EQ(d.floats != nullptr, type == IdxElementType::Float32);
    const std::vector<double> got = floating(d);
    ASSERT_EQ(got.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(got[i], values[i]);
      // 0.0 == -0.0 holds, so the comparison above cannot notice a lost sign.
      EXPECT_EQ(std::signbit(got[i]), std::signbit(values[i]));
    }
  }
}

// Long arrays are decoded block by block; values straddling the block edges and byte patterns that
// exercise every byte of the big-endian words must come back unchanged. The byte array is long enough
// for its decoded form to be placed on huge pages.
TEST(Idx, LongArraysRoundTrip) {
  std::uint64_t state = 88172645463325252u;  // xorshift: a fixed pseudo-random sequence
  // The state is shared by reference, so the sequence runs on through all cases below: adding or
  // resizing one changes the values of those after it. The state must not start at zero, because
  // xorshift would then yield only zeros.
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  struct Case {
    IdxElementType type;
    std::size_t count;
    std::int64_t lo, hi;
  };
  const std::vector<Case> integral{
      {IdxElementType::UnsignedByte, 1'100'001, 0, 255},
      {IdxElementType::SignedByte, 5'001, -128, 127},
      {IdxElementType::Int16, 5'001, -32768, 32767},
      {IdxElementType::Int32, 5'001, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : integral) {
    std::vector<std::int64_t> values(c.count);
    // The subtraction is done in 64 bits, so even Int32 has room for its span of 2^32. For
    // SignedByte the span is 256, and remainders 0 to 255 added to -128 give -128 to 127.
    const auto span = static_cast<std::uint64_t>(c.hi - c.lo) + 1;
    for (std::int64_t& v : values) v = c.lo + static_cast<std::int64_t>(next() % span);
    // Random values need not hit the limits, so both are placed by hand, at the two ends of the
    // array.
    values.front() = c.lo;
    values.back() = c.hi;
    IdxData d = decodeOk(encodeIdx(c.type, {static_cast<std::int64_t>(c.count)}, values));
    ASSERT_TRUE(d.integers);
    EXPECT_EQ(*d.integers, values) << static_cast<int>(c.type);
  }
  for (IdxElementType type : {IdxElementType::Float32, IdxElementType::Float64}) {
    std::vector<double> values(5'001);
    for (double& v : values) {
      // Random bits can form an infinity or a NaN, so they are drawn again until the value is
      // finite.
      do {
        v = type == IdxElementType::Float32 ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(next())))
                                            : std::bit_cast<double>(next());
      } while (!std::isfinite(v));
    }
    IdxData d = decodeOk(encodeIdx(type, {static_cast<std::int64_t>(values.size())}, values));
    const std::vector<double> got = floating(d);
    ASSERT_EQ(got.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Comparing bits also tells -0.0 from 0.0. ASSERT stops at the first difference instead of
      // reporting thousands.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(values[i])) << i;
    }
  }
}

TEST(Idx, NoDimensionsHoldOneElement) {
  const std::vector<double> one{2.5};
  IdxData d = decodeOk(encodeIdx(IdxElementType::Float64, {}, one));
  EXPECT_TRUE(d.dimensions.empty());
  // The product over no dimensions is 1, so a header of four bytes is followed by a single
  // element.
  EXPECT_EQ(d.elementCount(), 1);
  EXPECT_EQ(floating(d), one);
}

TEST(Idx, FloatTypeCodes) {
  // 0x0E: 8-byte doubles; 0x0D: 4-byte floats, or 8-byte doubles when the data is exactly that long.
  Bytes f64{0, 0, 0x0E, 1, 0, 0, 0, 1, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(*decodeOk(f64).doubles, std::vector<double>{1.5});
  Bytes f32{0, 0, 0x0D, 1, 0, 0, 0, 1, 0x3F, 0xC0, 0, 0};
  EXPECT_EQ(*decodeOk(f32).floats, std::vector<float>{1.5f});
  Bytes f32Wide = f64;
  // Only the type code changes: one element is announced and eight bytes follow, so the content is
  // read as a double.
  f32Wide[2] = 0x0D;
  EXPECT_EQ(*decodeOk(f32Wide).doubles, std::vector<double>{1.5});
  const std::vector<double> pair{1.5, -2.0};
  EXPECT_EQ(encodeIdx(IdxElementType::Float32, {2}, pair)[2], 0x0D);
  EXPECT_EQ(encodeIdx(IdxElementType::Float32, {2}, pair).size(), 8u + 8u);
  EXPECT_EQ(encodeIdx(IdxElementType::Float64, {2}, pair).size(), 8u + 16u);
}

TEST(Idx, EncodeRefusesWhatItCannotWrite) {
  const std::vector<std::int64_t> none;
  const std::vector<double> noDoubles;
  const std::vector<std::int64_t> big{std::int64_t{1} << 32};
  // Sizes are written as four unsigned bytes, so neither 2^32 nor -1 has an encoding.
  EXPECT_THROW(encodeIdx(IdxElementType::UnsignedByte, {std::int64_t{1} << 32}, none), IdxEncodeError);
  EXPECT_THROW(encodeIdx(IdxElementType::UnsignedByte, {-1}, none), IdxEncodeError);
  // The dimension count is a single byte, so 255 is the most. All sizes are 1 and one element is
  // given, which leaves the count as the only thing wrong.
  EXPECT_THROW(encodeIdx(IdxElementType::UnsignedByte, std::vector<std::int64_t>(256, 1), std::vector<std::int64_t>{1}),
               IdxEncodeError);
  EXPECT_NO_THROW(encodeIdx(IdxElementType::UnsignedByte, std::vector<std::int64_t>(255, 1), std::vector<std::int64_t>{1}));
  EXPECT_THROW(encodeIdx(IdxElementType::UnsignedByte, {2}, std::vector<std::int64_t>{1}), IdxEncodeError);
  EXPECT_THROW(encodeIdx(IdxElementType::UnsignedByte, {1}, std::vector<std::int64_t>{256}), IdxEncodeError);
  EXPECT_THROW(encodeIdx(IdxElementType::SignedByte, {1}, std::vector<std::int64_t>{-129}), IdxEncodeError);
  // The content's kind must fit the element type even when there are no elements to convert.
  EXPECT_THROW(encodeIdx(IdxElementType::Float64, {0}, none), IdxEncodeError);
  EXPECT_THROW(encodeIdx(IdxElementType::Int32, {0}, noDoubles), IdxEncodeError);
  // That this call throws is already checked above; here the message must name the refused size,
  // 2^32 in decimal.
  try {
    encodeIdx(IdxElementType::UnsignedByte, {4294967296}, none);
  } catch (const IdxEncodeError& e) {
    EXPECT_NE(std::string(e.what()).find("4294967296"), std::string::npos);
  }
}

TEST(Idx, MalformedFilesFailWithAReason) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The five-byte cases are a scalar with one data byte and differ from {0, 0, 8, 0, 5} in a
  // single header byte, so that byte alone causes the failure. Six bytes for one float32 element
  // match neither the four-byte nor the eight-byte reading.
  const std::vector<Case> cases{
      {"empty", {}},
      {"three bytes", {0, 0, 8}},
      {"first byte", {1, 0, 8, 0, 5}},
      {"second byte", {0, 1, 8, 0, 5}},
      {"type 0x00", {0, 0, 0x00, 0, 5}},
      {"type 0x0A", {0, 0, 0x0A, 0, 5}},
      {"type 0x0F", {0, 0, 0x0F, 0, 5}},
      {"dimensions cut short", {0, 0, 8, 2, 0, 0, 0, 1, 0, 0}},
      {"data short", {0, 0, 8, 1, 0, 0, 0, 3, 1, 2}},
      {"trailing byte", {0, 0, 8, 1, 0, 0, 0, 2, 1, 2, 3}},
      {"no data for a scalar", {0, 0, 0x0C, 0}},
      {"float32 with 6 bytes per element", {0, 0, 0x0D, 1, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6}},
      // 4294967295 x 4294967295 float64 elements in a 20-byte file: the byte count overflows.
      {"huge product", {0, 0, 0x0E, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      // 4294967295 bytes announced in a 16-byte file.
      {"announces too much", {0, 0, 0x08, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Billions of empty values from 12 bytes.
      {"empty values", {0, 0, 0x08, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto r = decodeIdx(c.bytes);
    // ASSERT is needed because std::get on the next line would throw if decoding had succeeded.
    ASSERT_TRUE(std::holds_alternative<IdxDecodeFailure>(r)) << c.what;
    EXPECT_FALSE(std::get<IdxDecodeFailure>(r).reason.empty()) << c.what;
  }
  // Huge product of dimensions overflowing 64 bits even before the width.
  Bytes many{0, 0, 0x08, 3};
  // Twelve 0xFF bytes fill three sizes of 4294967295, whose product is close to 2^96.
  for (int i = 0; i < 12; ++i) many.push_back(0xFF);
  EXPECT_TRUE(std::holds_alternative<IdxDecodeFailure>(decodeIdx(many)));
}

TEST(Idx, ZeroDimensionsWithinBound) {
  // [2^24, 0] is allowed and stands for 2^24 empty values; [2^24 + 1, 0] is not.
  Bytes ok{0, 0, 0x08, 2, 0x01, 0, 0, 0, 0, 0, 0, 0};
  IdxData d = decodeOk(ok);
  EXPECT_EQ(d.dimensions, (std::vector<std::int64_t>{std::int64_t{1} << 24, 0}));
  EXPECT_TRUE(d.integers->empty());
  Bytes bad{0, 0, 0x08, 2, 0x01, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_TRUE(std::holds_alternative<IdxDecodeFailure>(decodeIdx(bad)));
  // A zero first: nothing before it.
  Bytes first{0, 0, 0x08, 2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // The same size of 4294967295 is refused when it stands before the zero, as in the "empty
  // values" case above, so the order of the dimensions decides.
  EXPECT_EQ(decodeOk(first).elementCount(), 0);
}

}  // namespace
}  // namespace quorlan::platform
