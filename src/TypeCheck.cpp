#include "TypeCheck.hpp"

#include <ostream>
#include <stdexcept>

#include "CommandLine/RecordText.hpp"

namespace quorlan {

std::string show(const TypeCheckOptions& options) {
    return RecordText("TypeCheckOptions")
        .field("specification", showText(options.specification))
        .field("secondaryTypeSystem",
               options.secondaryTypeSystem ? showJust(show(*options.secondaryTypeSystem)) : "Nothing")
        .str();
}

std::ostream& operator<<(std::ostream& out, const TypeCheckOptions& options) { return out << show(options); }

void typeCheck(StdIO&, const LoggingSettings&, const TypeCheckOptions&) {
    throw std::runtime_error("The 'check' mode is not yet supported.");
}

}  // namespace quorlan
