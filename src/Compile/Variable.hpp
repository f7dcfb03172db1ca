#pragma once
// User variables: a quantified variable of a property becomes a named rational tensor of the query.

#include <optional>
#include <utility>
#include <vector>

#include "Compile/Error.hpp"
#include "Data/Code/TypedView.hpp"
#include "Syntax/Name.hpp"

namespace quorlan {

// The name and the dimensions of the variable a quantifier binds. A name already used by an
// enclosing quantifier of the property is `DuplicateQuantifierNames`, checked before anything
// else; a binder without a name, or one whose type is not a rational tensor, is a developer error.
std::pair<syntax::Name, StdValue> createUserVar(const DeclarationSite& declaration,
                                                const std::vector<std::optional<syntax::Name>>& namesInUse,
                                                const ValueBinder<Builtin>& binder);

}  // namespace quorlan
