// Typed object files: the versioned envelope and the payload of a `.qlxo` file, read the way the
// front end reads the file beside a specification. The reader never throws: any outcome other
// than a decoded program is logged and gives nothing.

#include <string>

#include "Compile/ObjectFile.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "ScratchFile.hpp"
#include "Target.hpp"

namespace quorlan::fuzz {
namespace {

int readObjectFileBytes(const std::uint8_t* data, std::size_t size) {
  static const ScratchFolder scratch;
  static const std::filesystem::path specification = scratch.path() / "spec.qlx";
  scratch.write("spec.qlxo", data, size);
  // A logger that builds every message (and drops it), so the descriptions of failures run too.
  LoggerT logger(LoggingSettings{[](const std::string&) {}, LoggingLevel::MaxDetail, false});
  readObjectFile(logger, specification, "");
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("object-file", quorlan::fuzz::readObjectFileBytes)
