#pragma once

// The state carried through one expansion of a program's resources: the declared networks, and the
// inferable parameters with the values that dataset dimensions have fixed for them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Compile/Error.hpp"
#include "Compile/Resource/NetworkType.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan {

// An inferable parameter as declared, and the value a dataset fixed for it, once one has.
struct InferableParameterEntry {
    Provenance provenance;
    GluedExpr<Builtin> type;
    std::optional<InferredParameterValue> solution;
};

// Ordered by identifier, which is the order the parameters are resolved in.
using InferableParameterContext = std::map<Identifier, InferableParameterEntry>;

// Network name (without its module) to what the verification records carry for it.
using NetworkContext = std::map<std::string, NetworkContextInfo>;

// Owned by one running expansion; it starts empty. The operations check nothing: a new entry for
// an existing key replaces it.
class ResourceExpansionState {
public:
    // The parameter's entry becomes (provenance, type, no solution).
    void noteInferableParameter(const Provenance& provenance, const Identifier& identifier,
                                const GluedExpr<Builtin>& type);
    // The parameter's entry becomes (provenance, type, solution).
    void addPossibleInferableParameterSolution(const Identifier& identifier, const Provenance& provenance,
                                               const GluedExpr<Builtin>& type, const InferredParameterValue& solution);
    // Keyed by the identifier's name alone, so networks of other modules with the same name share it.
    void addNetworkType(const Identifier& identifier, const NetworkContextInfo& info);

    // The hash of the bytes a dataset was read from, under its path as given, so that the integrity
    // record describes the very bytes the run used and the file is not read a second time.
    void noteFileHash(const std::string& path, std::int64_t hash) { fileHashes_.insert_or_assign(path, hash); }

    const InferableParameterContext& getInferableParameterContext() const { return inferableParameters_; }
    const NetworkContext& getNetworkContext() const { return networks_; }
    const std::map<std::string, std::int64_t>& getFileHashes() const { return fileHashes_; }

private:
    NetworkContext networks_;
    InferableParameterContext inferableParameters_;
    std::map<std::string, std::int64_t> fileHashes_;
};

// Raises the internal error for a declared resource type that type checking should have rejected:
// "Invalid <kind> type '<type>' should have been caught during type-checking", the type read back
// with its bound variables shown by level.
[[noreturn]] void invalidResourceTypeError(const std::string& kind, const Value<Builtin>& type);

// The error fields that hold a declared type or a value.
errors::StdGluedExpr sharedGlued(const GluedExpr<Builtin>& type);
errors::StdValue sharedValue(const Value<Builtin>& value);

}  // namespace quorlan
