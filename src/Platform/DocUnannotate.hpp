#pragma once
// Removing the annotations of a document (kept apart from Doc.hpp, which nearly every file
// includes, because only the backends that annotate their output need it).

#include "Platform/Doc.hpp"

namespace quorlan::platform {

// The same document with every annotation node replaced by its content. Linear in the number of
// nodes; a node shared by several parents is rebuilt once.
Doc unannotate(const Doc& d);

}  // namespace quorlan::platform
