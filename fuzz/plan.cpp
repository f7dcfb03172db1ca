// The files of a verification folder: the cache index, a property's plan and the query metadata
// inside it (all JSON), and a property's result file. JsonError is the documented failure of the
// JSON records, UnrecoverableError that of a result text.

#include <filesystem>
#include <functional>

#include "Platform/Json.hpp"
#include "Prelude/Failure.hpp"
#include "Target.hpp"
#include "Verify/Specification.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan::fuzz {
namespace {

int readPlanFiles(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = asText(data, size);
  try {
    parsePropertyResult("c/p.qlx-result", text);
  } catch (const UnrecoverableError&) {
  }

  platform::Json json;
  try {
    json = platform::parseJson(text);
  } catch (const platform::JsonError&) {
    return 0;
  }
  // Every decoder sees the same document: the reading of one record reaches into the others'.
  const platform::JsonCursor root(json);
  const auto decode = [&](const auto& decoder) {
    try {
      decoder(root);
    } catch (const platform::JsonError&) {
    }
  };
  decode(decodeSpecificationCacheIndex);
  decode(decodePropertyVerificationPlan);
  decode([](const platform::JsonCursor& c) { return decodeQueryMetaData(c); });
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("plan", quorlan::fuzz::readPlanFiles)
