#pragma once
// How the typed views show an offending value in their developer errors. Kept apart so that the
// views reach no service above their layer except through this one declaration.

#include "Data/Code/Value.hpp"
#include "Platform/Doc.hpp"

namespace quorlan {

// The value as the typed views' error messages print it.
platform::Doc renderIllTypedValue(const Value<Builtin>& v);

}  // namespace quorlan
