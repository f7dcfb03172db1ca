#pragma once
// The IDX file format: a header of two zero bytes, an element type code and the number of
// dimensions, then each dimension as a big-endian 32-bit unsigned integer (outermost first), then
// the elements in row-major order, big-endian.
//
// Files are untrusted input: `decodeIdx` checks every size the header announces against the bytes
// actually present, with overflow-checked arithmetic, before it allocates anything sized by them.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorlan::platform {

// The extension that names an IDX file.
inline constexpr std::string_view idxFileExtension = ".idx";

// The element type codes.
enum class IdxElementType : std::uint8_t {
  UnsignedByte = 0x08,
  SignedByte = 0x09,
  Int16 = 0x0B,
  Int32 = 0x0C,
  Float32 = 0x0D,
  Float64 = 0x0E,
};

enum class IdxElementKind { Integral, Floating };

IdxElementKind idxElementKind(IdxElementType type);
// Bytes per element: 1, 1, 2, 4, 4, 8.
std::size_t idxElementWidth(IdxElementType type);

// The contents of an IDX file. Exactly one of the three element arrays is set: `integers` for the
// integral types; for the floating ones, `floats` when the elements are 4 bytes wide and `doubles`
// when they are 8 bytes wide. Keeping 4-byte elements as floats halves the memory of the common
// image datasets; each widens exactly to a double (`floatingAt`). The arrays are shared so that views
// of them (tensor leaves) can outlive this record.
struct IdxData {
  IdxElementType elementType = IdxElementType::UnsignedByte;
  std::vector<std::int64_t> dimensions;
  std::shared_ptr<const std::vector<std::int64_t>> integers;
  std::shared_ptr<const std::vector<float>> floats;
  std::shared_ptr<const std::vector<double>> doubles;

  IdxElementKind kind() const { return idxElementKind(elementType); }
  // The i-th element of floating content, exactly, as a double.
  double floatingAt(std::size_t i) const { return floats ? static_cast<double>((*floats)[i]) : (*doubles)[i]; }
  // The number of elements: the product of the dimensions (1 when there are none).
  std::int64_t elementCount() const;
};

// Why bytes are not an IDX file.
struct IdxDecodeFailure {
  std::string reason;
};

// The largest number of (empty) values that the dimensions before a zero dimension may stand for.
// Without this bound a 12-byte file could describe billions of empty lists.
inline constexpr std::uint64_t maxIdxEmptyPrefixProduct = std::uint64_t{1} << 24;

// Decodes the bytes of a whole file in one pass. The data must be exactly the announced element
// count times the element width; a 0x0D file whose data is exactly 8 bytes per element is read as
// 8-byte floats (files written that way exist), otherwise 0x0D is 4-byte floats.
std::variant<IdxData, IdxDecodeFailure> decodeIdx(std::span<const std::uint8_t> bytes);

// A request `encodeIdx` cannot write: its message says why. Raised before anything is produced.
class IdxEncodeError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// The number of elements the dimensions stand for, when an IDX file can hold them: at most 255
// dimensions, each between 0 and 2^32-1, and a count within 64 bits. Otherwise IdxEncodeError with
// the message `encodeIdx` gives. Lets a caller refuse a request before it builds the elements.
std::uint64_t checkIdxDimensions(const std::vector<std::int64_t>& dimensions);

// The bytes of an IDX file of the given type and dimensions. Integral types take integers and
// floating types doubles (Float32 rounds each to the nearest float). Refused: more than 255
// dimensions, a dimension outside 0..2^32-1, an element count that differs from the product of the
// dimensions, content of the other kind, or an integer outside the type's range.
std::vector<std::uint8_t> encodeIdx(IdxElementType type, const std::vector<std::int64_t>& dimensions,
                                    std::span<const std::int64_t> integers);
std::vector<std::uint8_t> encodeIdx(IdxElementType type, const std::vector<std::int64_t>& dimensions,
                                    std::span<const double> doubles);

} // namespace quorlan::platform
