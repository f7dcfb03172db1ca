// Parameter values as given on the command line: integers, booleans and rationals. The readers
// give nothing for a text that is not one value; none of them throws.

#include "Compile/ExpandResources/ParameterText.hpp"
#include "Target.hpp"

namespace quorlan::fuzz {
namespace {

int readParameterText(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = asText(data, size);
  readParameterInteger(text);
  readParameterBool(text);
  readParameterRational(text);
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("parameter", quorlan::fuzz::readParameterText)
