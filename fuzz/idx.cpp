// IDX dataset files, decoded from their bytes. Every failure is a returned IdxDecodeFailure.

#include "Platform/Idx/Idx.hpp"
#include "Target.hpp"

namespace quorlan::fuzz {
namespace {

int decodeIdxBytes(const std::uint8_t* data, std::size_t size) {
  auto result = platform::decodeIdx(std::span<const std::uint8_t>(data, size));
  if (const auto* idx = std::get_if<platform::IdxData>(&result)) {
    // The counts that the dataset reader walks by must agree with what was stored.
    const std::int64_t count = idx->elementCount();
    // Exactly one of the element arrays is set.
    const int arrays = (idx->integers != nullptr) + (idx->floats != nullptr) + (idx->doubles != nullptr);
    if (arrays != 1) __builtin_trap();
    const std::size_t stored = idx->integers ? idx->integers->size()
                               : idx->floats ? idx->floats->size()
                                             : idx->doubles->size();
    if (static_cast<std::size_t>(count) != stored) __builtin_trap();
  }
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("idx", quorlan::fuzz::decodeIdxBytes)
