#pragma once
// One fuzz target: a function that feeds bytes to a reader of outside input. The reader's own
// documented errors are a normal result; anything else leaving the function (another exception,
// an abort, a sanitizer report) is a fault.
//
// The program runs its whole entry on a 1 GiB stack, so a reader may recurse as deep as its
// nesting bound allows: the replay program calls targets on such a stack, and fuzz/run raises the
// stack limit of the libFuzzer programs to match.
//
// Each target file ends with QUORLAN_FUZZ_TARGET(name, function). Built for libFuzzer (with
// QUORLAN_LIBFUZZER defined) that defines the libFuzzer entry; otherwise it registers the function
// under its name for the replay program, which links every target into one executable.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorlan::fuzz {

using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

struct Registration {
  Registration(std::string_view name, TargetFunction function);
};

// The text view of the input bytes.
inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace quorlan::fuzz

#ifdef QUORLAN_LIBFUZZER
#define QUORLAN_FUZZ_TARGET(name, function)                                                 \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {      \
    return function(data, size);                                                            \
  }
// Work done once before the first input (such as loading the standard library), so that it does
// not count against the first input's time limit. The replay program runs it lazily instead.
#define QUORLAN_FUZZ_INITIALIZE(function)                            \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {               \
    function();                                                      \
    return 0;                                                        \
  }
#else
#define QUORLAN_FUZZ_TARGET(name, function) \
  static const ::quorlan::fuzz::Registration fuzzTargetRegistration(name, function);
#define QUORLAN_FUZZ_INITIALIZE(function)
#endif
