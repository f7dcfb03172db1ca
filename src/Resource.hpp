#pragma once

#include <string>

#include "Platform/Doc.hpp"

namespace quorlan {

// The kind of an external resource of a specification. Compared by alternative order.
enum class ExternalResource {
    Network,
    Dataset,
    Parameter,
};

// The debug form: the constructor name ("Network", "Dataset", "Parameter").
std::string show(ExternalResource kind);

// The form shown to users: "network", "dataset", "parameter".
platform::Doc pretty(ExternalResource kind);

}  // namespace quorlan
