#pragma once
// What user-variable elimination records about each tensor variable, and the value a query
// variable stands for.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Data/Code/TypedView.hpp"
#include "Data/Code/Value.hpp"
#include "Data/QuantifiedVariable.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

// The tensor value standing for a tensor of element variables, built when it is first read
// (`lookupChildVariablesExpr`): the values of most network inputs are never read, and building one
// makes a node per element.
struct ElementsValue {
    mutable std::optional<StdValue> built;
};

// The entry of a tensor variable in the bound-variable context of a query.
struct TensorVariableInfo {
    // The variable's name; for an element variable, its tensor variable's name followed by the
    // text of its indices.
    std::string variableName;
    // For an element variable: the tensor variable it belongs to and its indices.
    std::optional<std::pair<TensorVariable, std::vector<std::int64_t>>> parentVariable;
    // For a tensor variable split into element variables: the tensor of its element variables and
    // the tensor value built from them.
    std::optional<std::pair<syntax::Tensor<TensorVariable>, ElementsValue>> childrenVariables;
};

// The bound variable at the variable's level, with no arguments.
template <Vocabulary B, VariableLike V>
Value<B> variableValue(const V& v) {
    return Value<B>::VBoundVar(toLv(v));
}

}  // namespace quorlan
