/*
 * Flattens a version into one string wrapped as a single document; empty numbers leave only the
 * dash-prefixed tags.
 */
#include "Prelude/Version.hpp"

namespace quorlan {

platform::Doc prettyVersion(const Version& version) {
    std::string out;
    for (std::size_t i = 0; i < version.numbers.size(); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(version.numbers[i]);
    }
    for (const std::string& tag : version.tags) out += "-" + tag;
    return platform::text(out);
}

}  // namespace quorlan
