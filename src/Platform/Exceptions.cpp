#include "Platform/Exceptions.hpp"

#include <algorithm>
#include <utility>

namespace quorlan::platform {

std::string formatLocation(const std::source_location& location) {
  std::string_view file = location.file_name();
  // Builds pass absolute paths; keep the part from the source tree on so messages do not depend
  // on where the repository was checked out.
  std::size_t start = 0;
  for (std::string_view root : {"/src/", "/app/", "/tests/", "/tools/"}) {
    std::size_t at = file.rfind(root);
    if (at != std::string_view::npos) start = std::max(start, at + 1);
  }
  file.remove_prefix(start);
  return std::string(file) + ":" + std::to_string(location.line());
}

std::string formatTrail(const CallTrail& trail) {
  std::string out;
  for (const CallSite& site : trail) {
    if (!out.empty()) out += ", ";
    out += site.operation + " (" + formatLocation(site.location) + ")";
  }
  return out;
}

DeveloperError::DeveloperError(Doc doc, CallTrail trail) : doc_(std::move(doc)), trail_(std::move(trail)) {
  if (trail_.empty()) trail_.push_back({"DeveloperError", std::source_location::current()});
  display_ = layoutAsText(doc_) + "\n(internal error at " + formatLocation(trail_.front().location) + ")";
}

void developerError(Doc doc, std::source_location location) {
  throw DeveloperError(std::move(doc), CallTrail{{"developerError", location}});
}

} // namespace quorlan::platform
