/*
 * Composes the messages of the internal errors and throws them all through one helper, raise. Each
 * public function hands on its own name and the location it received, which by default is that of
 * its caller, so the trail points at the code that found the problem and not at a line in here.
 */
#include "Syntax/Error.hpp"

#include <utility>

namespace quorlan::syntax {

using platform::hardline;
using platform::indent;
using platform::text;

namespace {

[[noreturn]] void raise(const char* operation, std::source_location location, Doc doc,
                        CallTrail trail = {}) {
  // The trail runs from the most recent call backwards, so the new site goes in front: a trail of
  // A, B becomes operation, A, B.
  trail.insert(trail.begin(), CallSite{operation, location});
  throw DeveloperError(std::move(doc), std::move(trail));
}

}  // namespace

void developerError(CallTrail trail, Doc doc, std::source_location location) {
  raise("developerError", location, std::move(doc), std::move(trail));
}

void resolutionError(const std::string& pass, const std::string& construct,
                     std::source_location location) {
  raise("resolutionError", location,
        text("Internal error in " + pass + ": " + construct +
             " should have been resolved before this point"));
}

void unexpectedExprError(const Doc& pass, const Doc& expr, std::source_location location) {
  raise("unexpectedExprError", location,
        text("Internal error in ") + pass + text(": unexpected expression") + hardline() +
            indent(2, expr));
}

void unexpectedExprError(const std::string& pass, const Doc& expr, std::source_location location) {
  raise("unexpectedExprError", location,
        text("Internal error in " + pass + ": unexpected expression") + hardline() + indent(2, expr));
}

void visibilityError(const std::string& pass, const Doc& fn, const std::vector<Doc>& args,
                     std::source_location location) {
  Doc body;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Breaks go between arguments only: three arguments give two breaks, and an empty list leaves
    // the body empty.
    if (i) body += hardline();
    body += args[i];
  }
  raise("visibilityError", location,
        text("Internal error in " + pass + ": mismatched argument visibility in ") + fn + hardline() +
            indent(2, body));
}

void internalScopingError(const Doc& identifier, std::source_location location) {
  raise("internalScopingError", location,
        text("Internal scoping error: ") + identifier + text(" is not in scope"));
}

// The caller's trail is kept behind this call's own site; the message is the same as without one.
void internalScopingError(CallTrail trail, const Doc& identifier, std::source_location location) {
  raise("internalScopingError", location,
        text("Internal scoping error: ") + identifier + text(" is not in scope"), std::move(trail));
}

}  // namespace quorlan::syntax
