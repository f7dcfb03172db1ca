/*
 * Keeps what one expansion learns about networks and inferable parameters, and builds the values
 * that errors carry. A parameter is first noted without a solution; the dataset reader then finds
 * that entry and stores the file's size in it.
 */
#include "Compile/ExpandResources/Core.hpp"

#include <memory>

#include "Compile/Descope.hpp"
#include "Compile/Simplify.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

void ResourceExpansionState::noteInferableParameter(const Provenance& provenance, const Identifier& identifier,
                                                    const GluedExpr<Builtin>& type) {
    // Noting a parameter again drops its solution, so do this before reading datasets: checkSize
    // rejects a parameter that has no entry.
    inferableParameters_.insert_or_assign(identifier, InferableParameterEntry{provenance, type, std::nullopt});
}

void ResourceExpansionState::addPossibleInferableParameterSolution(const Identifier& identifier,
                                                                   const Provenance& provenance,
                                                                   const GluedExpr<Builtin>& type,
                                                                   const InferredParameterValue& solution) {
    // checkSize passes references into the entry being replaced; the temporary copies them before
    // the assignment. Agreement is checked there, not here: after 10, a size of 12 throws.
    inferableParameters_.insert_or_assign(identifier, InferableParameterEntry{provenance, type, solution});
}

void ResourceExpansionState::addNetworkType(const Identifier& identifier, const NetworkContextInfo& info) {
    networks_.insert_or_assign(syntax::identifierName(identifier), info);
}

void invalidResourceTypeError(const std::string& kind, const Value<Builtin>& type) {
    // Must not return, as the declaration is [[noreturn]].
    compilerDeveloperError(platform::text("Invalid " + kind + " type") + platform::space() + platform::text("'") +
                           syntax::printInternal(clean(descopeValueNaively(type))) + platform::text("'") +
                           platform::space() + platform::text("should have been caught during type-checking"));
}

errors::StdGluedExpr sharedGlued(const GluedExpr<Builtin>& type) {
    // Copies the type, so a thrown error can outlive the caller's reference.
    return std::make_shared<const GluedExpr<Builtin>>(type);
}

errors::StdValue sharedValue(const Value<Builtin>& value) { return std::make_shared<const Value<Builtin>>(value); }

}  // namespace quorlan
