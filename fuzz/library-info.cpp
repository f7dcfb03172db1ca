// The library information file (`.qlxlib`): JSON holding the installed library's name and
// version. A file that does not decode gives nothing, which makes the store reinstall the library.

#include <string>

#include "Libraries/Library.hpp"
#include "Target.hpp"

namespace quorlan::fuzz {
namespace {

int decodeLibraryInfoText(const std::uint8_t* data, std::size_t size) {
  decodeLibraryInfo(std::string(asText(data, size)));
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("library-info", quorlan::fuzz::decodeLibraryInfoText)
