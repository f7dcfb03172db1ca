#include "List.hpp"

#include <ostream>
#include <stdexcept>

#include "CommandLine/RecordText.hpp"

namespace quorlan {

std::string show(const ListOptions& options) {
    return RecordText("ListOptions")
        .field("listEntities", show(options.listEntities))
        .field("specification", showText(options.specification))
        .field("outputAsJSON", showBool(options.outputAsJSON))
        .str();
}

std::ostream& operator<<(std::ostream& out, const ListOptions& options) { return out << show(options); }

void list(StdIO&, const LoggingSettings&, const ListOptions&) {
    throw std::runtime_error("The 'list' mode is not yet supported.");
}

}  // namespace quorlan
