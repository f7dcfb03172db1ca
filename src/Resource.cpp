#include "Resource.hpp"

namespace quorlan {

std::string show(ExternalResource kind) {
    switch (kind) {
        case ExternalResource::Network: return "Network";
        case ExternalResource::Dataset: return "Dataset";
        case ExternalResource::Parameter: return "Parameter";
    }
    return "";
}

platform::Doc pretty(ExternalResource kind) {
    switch (kind) {
        case ExternalResource::Network: return platform::text("network");
        case ExternalResource::Dataset: return platform::text("dataset");
        case ExternalResource::Parameter: return platform::text("parameter");
    }
    return platform::empty();
}

}  // namespace quorlan
