// A verifier's standard output as the verification runner reads it: Marabou's and the test
// verifier's. VerificationException and InvalidVerifierNumber are the documented failures.

#include <string>

#include "Prelude/Logging/Instance.hpp"
#include "Target.hpp"
#include "Verify/Verifier/Core.hpp"
#include "Verify/Verifier/Marabou.hpp"
#include "Verify/Verifier/Test.hpp"

namespace quorlan::fuzz {
namespace {

void parseWith(QueryResult<QueryVariableAssignment> (*parse)(Logger&, std::string_view), std::string_view output) {
  // Marabou's reader logs the whole output when it finds no answer: build that message too.
  LoggerT logger(LoggingSettings{[](const std::string&) {}, LoggingLevel::MaxDetail, false});
  try {
    parse(logger, output);
  } catch (const VerificationException& e) {
    show(e.error);
  } catch (const InvalidVerifierNumber&) {
  }
}

int parseVerifierOutput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output = asText(data, size);
  parseWith(parseMarabouOutput, output);
  parseWith(parseTestVerifierOutput, output);
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_TARGET("verifier-output", quorlan::fuzz::parseVerifierOutput)
