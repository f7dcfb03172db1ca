// The resource-integrity records that `validate` reads back from a verification folder's index,
// and the resources rebuilt from them. JsonError is the documented failure. The files the records
// name are never opened here: their paths come from the input.

#include "Platform/Json.hpp"
#include "Resource.hpp"
#include "Resource/Integrity.hpp"
#include "Target.hpp"

namespace quorlan::fuzz {
namespace {

int readIntegrityRecords(const std::uint8_t* data, std::size_t size) {
  try {
    const platform::Json json = platform::parseJson(asText(data, size));
    const platform::JsonCursor root(json);
    try {
      decodeResourceIntegrityInfo(root);
    } catch (const platform::JsonError&) {
    }
    const ResourcesIntegrityInfo info = decodeResourcesIntegrityInfo(root);
    reparseResources(info);
  } catch (const platform::JsonError&) {
  }
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("integrity", quorlan::fuzz::readIntegrityRecords)
