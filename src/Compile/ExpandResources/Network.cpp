/*
 * The declared function type of a network is reduced to two lists of constant sizes, one for its
 * input and one for its output. Each side takes the same path: it must be a rational tensor, its
 * dimension list is walked, and each dimension is resolved to a number. The input is finished
 * before the output type is evaluated, so when both are wrong the input's error is the one raised.
 * The expansion state is only read, for the sizes that datasets have already fixed.
 */
#include "Compile/ExpandResources/Network.hpp"

#include "Compile/Normalise/NBE.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"

namespace quorlan {

namespace {

// It holds references to the arguments of `checkNetwork`, so it must not outlive that call.
struct NetworkCheck {
    const ResourceExpansionState& state;
    const DeclarationSite& site;
    const GluedExpr<Builtin>& type;

    [[noreturn]] void variableSize(const StdValue& offending, InputOrOutput side) const {
        throw CompileError(
            errors::NetworkTypeHasVariableSizeTensor{site, sharedGlued(type), sharedValue(offending), side});
    }

    // A literal gives its own value, and an inferable parameter gives its solution, such as 784
    // once a dataset has fixed it. An unsolved one gets an error of its own, naming the parameter;
    // anything else counts as a variable size.
    std::int64_t size(const StdValue& e, InputOrOutput side) const {
        if (std::optional<std::int64_t> n = matchINatLiteral(e)) return *n;
        if (const auto* free = e.asVFreeVar()) {
            const InferableParameterContext& inferable = state.getInferableParameterContext();
            const auto entry = inferable.find(free->identifier);
            if (entry != inferable.end()) {
                if (entry->second.solution) return entry->second.solution->value;
                throw CompileError(
                    errors::NetworkTypeHasImplicitSizeTensor{site, sharedGlued(type), free->identifier, side});
            }
        }
        variableSize(e, side);
    }

    // Sizes are collected from the head of the list on, so dimensions 28 and 10 give {28, 10}. An
    // empty list gives an empty vector, which is how a scalar side is represented.
    std::vector<std::int64_t> dimensions(const StdValue& dims, InputOrOutput side) const {
        std::vector<std::int64_t> sizes;
        StdValue rest = dims;
        for (;;) {
            const DimensionsValue view = toDimensionsValue(rest);
            if (std::holds_alternative<VDimsNil>(view)) return sizes;
            const auto* cons = std::get_if<VDimsCons>(&view);
            // The list itself may be non-constant even after some known sizes; the error then
            // points at the unresolved remainder, not at a single dimension.
            if (!cons) variableSize(rest, side);
            sizes.push_back(size(cons->head, side));
            rest = cons->tail;
        }
    }

    // The tensor of one side, or the invalid-type error when the side is no tensor of rationals.
    NetworkTensorType tensor(const StdValue& sideType, InputOrOutput side) const {
        const TypeValue view = toTypeValue(sideType);
        const auto* rat = std::get_if<VRatTensorType>(&view);
        if (!rat) invalidResourceTypeError("network", type.normalised);
        return NetworkTensorType{NetworkBaseType::NetworkRatType, dimensions(rat->dims, side)};
    }
};

}  // namespace

NetworkContextInfo checkNetwork(Logger& logger, const FreeEnv<Builtin>& freeEnv, const ResourceExpansionState& state,
                                const std::map<std::string, std::string>& networks, const DeclarationSite& site,
                                const GluedExpr<Builtin>& type) {
    const auto found = networks.find(syntax::identifierName(site.identifier));
    if (found == networks.end()) throw CompileError(errors::ResourceNotProvided{site, ExternalResource::Network});

    const auto* pi = type.normalised.asVPi();
    if (!pi) {
        compilerDeveloperError(platform::text(
            "Should have caught the fact that the network type is not a function during type-checking"));
    }
    // Only an ordinary explicit argument can be the network's input, so a function type over an
    // implicit one is refused before its domain is examined.
    if (!syntax::isExplicit(pi->binder.visibility)) invalidResourceTypeError("network", type.normalised);

    const NetworkCheck check{state, site, type};
    NetworkTensorType input = check.tensor(pi->binder.type, InputOrOutput::Input);
    // The result under the input bound to the variable of level 0.
    const StdValue result = normaliseClosure<Builtin>(logger, freeEnv, Lv(0), pi->binder, pi->closure);
    // An output size that is the bound input variable is neither a literal nor a free variable, so
    // it is refused as variable.
    NetworkTensorType output = check.tensor(result, InputOrOutput::Output);
    return NetworkContextInfo{found->second, NetworkType{std::move(input), std::move(output)}};
}

}  // namespace quorlan
