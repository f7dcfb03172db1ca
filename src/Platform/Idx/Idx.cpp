/*
 * Turns the bytes of an IDX file into a typed array and back. Decoding multiplies up the announced
 * dimensions, compares the resulting size with the bytes present, and only then picks an element
 * reader to hand to the one block-wise array decoder. Encoding checks the element kind first,
 * builds the header through the same dimension check that callers can run on their own, then
 * appends the elements most significant byte first. Bad input to decoding comes back as a failure
 * value, while a request that cannot be encoded throws.
 */
#include "Platform/Idx/Idx.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

#include "Platform/Idx/HugePages.hpp"

namespace quorlan::platform {

namespace {

// A switch instead of a cast: an unlisted code such as 0x0A gives nullopt, so the later switches
// on the type meet only listed enumerators.
std::optional<IdxElementType> elementTypeFromCode(std::uint8_t code) {
  switch (code) {
    case 0x08: return IdxElementType::UnsignedByte;
    case 0x09: return IdxElementType::SignedByte;
    case 0x0B: return IdxElementType::Int16;
    case 0x0C: return IdxElementType::Int32;
    case 0x0D: return IdxElementType::Float32;
    case 0x0E: return IdxElementType::Float64;
    default: return std::nullopt;
  }
}

// Shifts give the same result on any host byte order: 00 00 01 02 is 258. The caller must have
// checked that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// True when the product fits. On false, `out` holds the wrapped product and must not be used as a
// count.
bool checkedMul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

IdxDecodeFailure failure(std::string reason) { return IdxDecodeFailure{std::move(reason)}; }

// Big-endian loads of the element widths.
std::uint16_t loadU16(const std::uint8_t* p) {
  std::uint16_t v;
  // Copied instead of read through a cast pointer, because elements may be unaligned: with two
  // dimensions the data starts at offset 12, which is no multiple of 8.
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? __builtin_bswap16(v) : v;
}
std::uint32_t loadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
}
std::uint64_t loadU64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

// Decodes `count` elements of `width` bytes each into a new array. The array is reserved once and
// filled by appending blocks decoded into a small buffer: no zero-fill of memory that is overwritten
// anyway, no per-element capacity check, and a simple loop over each block that the compiler can
// vectorise.
template <class T, class Read>
std::shared_ptr<const std::vector<T>> decodeArray(const std::uint8_t* data, std::size_t count, std::size_t width,
                                                  Read read) {
  auto out = std::make_shared<std::vector<T>>();
  out->reserve(count);
  // Has to come after `reserve`, which allocates the memory, and before the first insert, whose
  // writes fault the pages in.
  adviseHugePages(out->data(), count * sizeof(T));
  constexpr std::size_t block = 2048;
  T buffer[block];
  for (std::size_t done = 0; done < count;) {
    // 5000 elements are decoded as blocks of 2048, 2048 and 904. A count of 0 skips the loop and
    // yields an empty array, not a null pointer.
    const std::size_t n = std::min(block, count - done);
    const std::uint8_t* p = data + done * width;
    for (std::size_t i = 0; i < n; ++i) buffer[i] = read(p + i * width);
    out->insert(out->end(), buffer, buffer + n);
    done += n;
  }
  return out;
}

} // namespace

IdxElementKind idxElementKind(IdxElementType type) {
  return type == IdxElementType::Float32 || type == IdxElementType::Float64 ? IdxElementKind::Floating
                                                                            : IdxElementKind::Integral;
}

std::size_t idxElementWidth(IdxElementType type) {
  switch (type) {
    case IdxElementType::UnsignedByte:
    case IdxElementType::SignedByte: return 1;
    case IdxElementType::Int16: return 2;
    case IdxElementType::Int32:
    case IdxElementType::Float32: return 4;
    case IdxElementType::Float64: return 8;
  }
  // Reached only by a value that is none of the enumerators.
  return 1;
}

std::int64_t IdxData::elementCount() const {
  std::uint64_t n = 1;
  // Unsigned, so an overflow in a record filled by hand wraps instead of being undefined. For a
  // decoded record the product has already been checked.
  for (std::int64_t d : dimensions) n *= static_cast<std::uint64_t>(d);
  return static_cast<std::int64_t>(n);
}

std::variant<IdxData, IdxDecodeFailure> decodeIdx(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return failure("the file is shorter than the 4-byte header");
  if (bytes[0] != 0 || bytes[1] != 0) return failure("the file does not start with two zero bytes");
  std::optional<IdxElementType> type = elementTypeFromCode(bytes[2]);
  if (!type) return failure("unknown element type code " + std::to_string(bytes[2]));
  const std::size_t rank = bytes[3];
  // The rank is a single byte, so the header is at most 4 + 4 * 255 = 1024 bytes and this sum
  // cannot overflow.
  const std::size_t headerSize = 4 + 4 * rank;
  if (bytes.size() < headerSize) {
    return failure("the header announces " + std::to_string(rank) + " dimensions but the file ends before them");
  }

  IdxData data;
  data.elementType = *type;
  data.dimensions.reserve(rank);
  std::uint64_t count = 1;
  std::uint64_t beforeZero = 1;  // product of the dimensions before the first zero
  bool seenZero = false;
  for (std::size_t i = 0; i < rank; ++i) {
    const std::uint32_t d = readU32(bytes.data() + 4 + 4 * i);
    data.dimensions.push_back(std::int64_t{d});
    // A zero makes the count 0 for good, so the later size check asks for no data and cannot bound
    // the dimensions before it. Dimensions 16777216, 0 pass here; 16777217, 0 are refused.
    if (d == 0 && !seenZero) {
      seenZero = true;
      if (beforeZero > maxIdxEmptyPrefixProduct) {
        return failure("the dimensions before a zero dimension stand for more than " +
                       std::to_string(maxIdxEmptyPrefixProduct) + " empty values");
      }
    }
    if (!seenZero && !checkedMul(beforeZero, d, beforeZero)) beforeZero = std::numeric_limits<std::uint64_t>::max();
    // Multiplied in file order: three dimensions of 4294967295 are refused at the third, even if a
    // zero follows them.
    if (!checkedMul(count, d, count)) return failure("the number of elements overflows 64 bits");
  }

  std::size_t width = idxElementWidth(*type);
  std::uint64_t dataBytes = 0;
  // The count may fit where the byte size does not: two dimensions of 4294967295 fit 64 bits, but
  // not once multiplied by 8.
  if (!checkedMul(count, width, dataBytes)) return failure("the size of the data overflows 64 bits");
  const std::uint64_t present = bytes.size() - headerSize;
  // Missing and surplus bytes are both refused. For ten 0x0D elements, 40 bytes are read as
  // floats, 80 as doubles, and 60 fail.
  if (present != dataBytes) {
    std::uint64_t asDoubles = 0;
    const bool float32AsDoubles = *type == IdxElementType::Float32 && checkedMul(count, 8, asDoubles) &&
                                  present == asDoubles;
    if (!float32AsDoubles) {
      return failure("the header announces " + std::to_string(dataBytes) + " bytes of data but the file holds " +
                     std::to_string(present));
    }
    // Only the width changes; `elementType` stays Float32, so readers must go by which array is
    // set.
    width = 8;
  }

  const std::uint8_t* p = bytes.data() + headerSize;
  // Each element takes at least one byte of the file, so the count is now bounded by the file's
  // size and the arrays reserved below are too.
  const auto n = static_cast<std::size_t>(count);
  using Integers = std::int64_t;
  switch (*type) {
    case IdxElementType::UnsignedByte:
      data.integers = decodeArray<Integers>(p, n, 1, [](const std::uint8_t* q) { return Integers{q[0]}; });
      break;
    case IdxElementType::SignedByte:
      // Reinterpreted as signed before widening, so 0xFF becomes -1 and not 255.
      data.integers = decodeArray<Integers>(
          p, n, 1, [](const std::uint8_t* q) { return Integers{std::bit_cast<std::int8_t>(q[0])}; });
      break;
    case IdxElementType::Int16:
      data.integers = decodeArray<Integers>(
          p, n, 2, [](const std::uint8_t* q) { return Integers{std::bit_cast<std::int16_t>(loadU16(q))}; });
      break;
    case IdxElementType::Int32:
      data.integers = decodeArray<Integers>(
          p, n, 4, [](const std::uint8_t* q) { return Integers{std::bit_cast<std::int32_t>(loadU32(q))}; });
      break;
    case IdxElementType::Float32:
    case IdxElementType::Float64:
      // Chosen by width, not type, since Float32 content may have turned out to be 8 bytes wide.
      if (width == 8) {
        data.doubles =
            decodeArray<double>(p, n, 8, [](const std::uint8_t* q) { return std::bit_cast<double>(loadU64(q)); });
      } else {
        data.floats =
            decodeArray<float>(p, n, 4, [](const std::uint8_t* q) { return std::bit_cast<float>(loadU32(q)); });
      }
      break;
  }
  return data;
}

std::uint64_t checkIdxDimensions(const std::vector<std::int64_t>& dimensions) {
  if (dimensions.size() > 255) {
    throw IdxEncodeError("an IDX file holds at most 255 dimensions, not " + std::to_string(dimensions.size()));
  }
  std::uint64_t count = 1;
  for (std::int64_t d : dimensions) {
    // Tested before the cast below, which would turn a negative dimension into a huge unsigned
    // one.
    if (d < 0 || d > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
      throw IdxEncodeError("an IDX dimension must lie between 0 and 4294967295, not " + std::to_string(d));
    }
    if (!checkedMul(count, static_cast<std::uint64_t>(d), count)) {
      throw IdxEncodeError("the number of elements of an IDX file overflows 64 bits");
    }
  }
  return count;
}

namespace {

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Checks the dimensions and the element count; returns the header.
std::vector<std::uint8_t> header(IdxElementType type, const std::vector<std::int64_t>& dimensions,
                                 std::size_t elementCount) {
  const std::uint64_t count = checkIdxDimensions(dimensions);
  if (count != elementCount) {
    throw IdxEncodeError("the dimensions stand for " + std::to_string(count) + " elements but " +
                         std::to_string(elementCount) + " were given");
  }
  // The narrowing casts here and in the next line lose nothing: `checkIdxDimensions` has limited
  // the rank to 255 and each dimension to 32 bits.
  std::vector<std::uint8_t> out{0, 0, static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(dimensions.size())};
  for (std::int64_t d : dimensions) appendU32(out, static_cast<std::uint32_t>(d));
  return out;
}

} // namespace

std::vector<std::uint8_t> encodeIdx(IdxElementType type, const std::vector<std::int64_t>& dimensions,
                                    std::span<const std::int64_t> integers) {
  // Must come before the range switch, whose default branch takes whatever is left to be Int32.
  if (idxElementKind(type) != IdxElementKind::Integral) {
    throw IdxEncodeError("integers cannot be written as IDX floating-point elements");
  }
  std::int64_t lo = 0, hi = 0;
  switch (type) {
    case IdxElementType::UnsignedByte: lo = 0, hi = 255; break;
    case IdxElementType::SignedByte: lo = -128, hi = 127; break;
    case IdxElementType::Int16: lo = -32768, hi = 32767; break;
    default: lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max(); break;
  }
  // Every value is checked before any byte is produced, so the writing loop can narrow without a
  // test.
  for (std::int64_t v : integers) {
    if (v < lo || v > hi) {
      throw IdxEncodeError("the value " + std::to_string(v) + " does not fit the IDX element type");
    }
  }
  std::vector<std::uint8_t> out = header(type, dimensions, integers.size());
  const std::size_t width = idxElementWidth(type);
  out.reserve(out.size() + integers.size() * width);
  for (std::int64_t v : integers) {
    // Keeps the low 32 bits in two's complement. For Int16, -2 becomes 0xFFFFFFFE, and the loop
    // writes its low two bytes, FF then FE.
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t k = width; k-- > 0;) out.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
  }
  return out;
}

std::vector<std::uint8_t> encodeIdx(IdxElementType type, const std::vector<std::int64_t>& dimensions,
                                    std::span<const double> doubles) {
  if (idxElementKind(type) != IdxElementKind::Floating) {
    throw IdxEncodeError("floating-point numbers cannot be written as IDX integer elements");
  }
  std::vector<std::uint8_t> out = header(type, dimensions, doubles.size());
  out.reserve(out.size() + doubles.size() * idxElementWidth(type));
  for (double v : doubles) {
    // Float32 is written 4 bytes wide, never in the 8-byte form that decoding also accepts.
    if (type == IdxElementType::Float32) {
      appendU32(out, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
    } else {
      const auto u = std::bit_cast<std::uint64_t>(v);
      // High half first keeps the whole number big-endian: 1.0 is written as 3F F0 and six zero
      // bytes.
      appendU32(out, static_cast<std::uint32_t>(u >> 32));
      appendU32(out, static_cast<std::uint32_t>(u));
    }
  }
  return out;
}

} // namespace quorlan::platform
