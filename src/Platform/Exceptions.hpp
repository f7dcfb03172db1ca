#pragma once
// The failure types every layer of the system shares.

#include "Platform/Doc.hpp"

#include <exception>
#include <source_location>
#include <string>
#include <vector>

namespace quorlan::platform {

// A request to end the run with an exit code. Only the entry catches it; it deliberately derives
// from nothing, so that no generic `catch (const std::exception&)` swallows it.
struct ExitRequest {
  int code = 0;
};

// One entry of a call-site trail: the operation called and where it was called from.
struct CallSite {
  std::string operation;
  std::source_location location;
};

// Most recent call first.
using CallTrail = std::vector<CallSite>;

// "file:line" of a source location; the file relative to the source tree where it lies inside one.
std::string formatLocation(const std::source_location& location);

// The trail as "op (file:line)" entries joined by ", ".
std::string formatTrail(const CallTrail& trail);

// An internal invariant was broken: a bug of the system, never a user error. Carries a document
// describing the problem and the call-site trail that led to it (never empty). `what()` is the
// display text: the document laid out, then a line "(internal error at file:line)" naming the most
// recent call site.
class DeveloperError : public std::exception {
public:
  DeveloperError(Doc doc, CallTrail trail);

  const Doc& doc() const { return doc_; }
  const CallTrail& trail() const { return trail_; }
  const std::source_location& callSite() const { return trail_.front().location; }
  const std::string& displayText() const { return display_; }
  const char* what() const noexcept override { return display_.c_str(); }

private:
  Doc doc_;
  CallTrail trail_;
  std::string display_;
};

// Raises a `DeveloperError` whose trail is the single call ("developerError", call site).
[[noreturn]] void developerError(
    Doc doc, std::source_location location = std::source_location::current());

} // namespace quorlan::platform
