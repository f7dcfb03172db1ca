/*
 * Takes the name from the binder, compares it with the names in use, then converts the binder's
 * type and keeps only its dimensions. A clash raises a compile error, and a type of another form
 * is printed in a developer error.
 */
#include "Compile/Variable.hpp"

#include <algorithm>

#include "Compile/Descope.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Simplify.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

std::pair<syntax::Name, StdValue> createUserVar(const DeclarationSite& declaration,
                                                const std::vector<std::optional<syntax::Name>>& namesInUse,
                                                const ValueBinder<Builtin>& binder) {
  syntax::Name name = getBinderName(binder);
  // Nameless entries never match, because the sought optional holds a value.
  if (std::find(namesInUse.begin(), namesInUse.end(), std::optional<syntax::Name>(name)) != namesInUse.end())
    throw CompileError(errors::DuplicateQuantifierNames{declaration, name});
  TypeValue type = toTypeValue(binder.type);
  if (const auto* tensor = std::get_if<VRatTensorType>(&type)) return {name, tensor->dims};
  platform::developerError(platform::text("Unexpected quantifier type: ") +
                           syntax::printInternal(clean(descopeValueNaively(binder.type))));
}

}  // namespace quorlan
