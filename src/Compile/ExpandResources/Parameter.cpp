/*
 * The supplied text becomes a literal in two stages: the normalised type selects one of four
 * readers, then that reader's result is checked against the range of the type. The text readers
 * signal failure with an empty result, and it is turned here into an error that carries the
 * declaration's site and the original text. The expansion state serves only to choose the error
 * for an index type whose size is not constant.
 */
#include "Compile/ExpandResources/Parameter.hpp"

#include "Compile/ExpandResources/ParameterText.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace {

enum class ParameterKind { Bool, Rat, Nat, Index };

// `indexSize` has a meaning only for the index kind, where it is the exclusive upper bound; the
// other kinds leave it at 0.
struct ParameterReader {
    ParameterKind kind;
    std::int64_t indexSize = 0;
};

// A scalar is represented as a tensor with no dimensions, so this is what tells a single boolean
// or rational from a real tensor.
bool isEmptyDims(const StdValue& dims) { return matchINil(dims).has_value(); }

ParameterReader chooseReader(const ResourceExpansionState& state, const DeclarationSite& site,
                             const GluedExpr<Builtin>& type) {
    const TypeValue view = toTypeValue(type.normalised);
    if (std::holds_alternative<VNatType>(view)) return {ParameterKind::Nat};
    if (const auto* index = std::get_if<VIndexType>(&view)) {
        const NatValue size = toNatValue(index->size);
        if (const auto* lit = std::get_if<VNatLiteral>(&size)) return {ParameterKind::Index, lit->value};
        if (const auto* p = std::get_if<VNatParameter>(&size)) {
            // Membership alone decides, so the size is refused even when an earlier dataset has
            // already solved the parameter. Network sizes differ in this: they accept a solved
            // one.
            if (state.getInferableParameterContext().contains(p->parameter)) {
                throw CompileError(errors::ParameterTypeInferableParameterIndex{site, p->parameter});
            }
        }
        // Other non-constant sizes end up here, including a named parameter that is not inferable.
        throw CompileError(errors::ParameterTypeVariableSizeIndex{site, sharedGlued(type), sharedValue(index->size)});
    }
    // A boolean or rational tensor that does have dimensions matches neither line and reaches the
    // invalid-type error.
    if (const auto* b = std::get_if<VBoolTensorType>(&view); b && isEmptyDims(b->dims)) return {ParameterKind::Bool};
    if (const auto* r = std::get_if<VRatTensorType>(&view); r && isEmptyDims(r->dims)) return {ParameterKind::Rat};
    invalidResourceTypeError("parameter", type.normalised);
}

[[noreturn]] void unparsable(const DeclarationSite& site, const std::string& text, syntax::BuiltinType type) {
    throw CompileError(errors::ParameterValueUnparsable{site, text, type});
}

}  // namespace

Value<Builtin> parseParameterValue(const ResourceExpansionState& state,
                                   const std::map<std::string, std::string>& parameters, const DeclarationSite& site,
                                   const GluedExpr<Builtin>& type) {
    const ParameterReader reader = chooseReader(state, site, type);
    const auto found = parameters.find(syntax::identifierName(site.identifier));
    if (found == parameters.end()) throw CompileError(errors::ResourceNotProvided{site, ExternalResource::Parameter});
    const std::string& text = found->second;

    switch (reader.kind) {
        case ParameterKind::Nat: {
            const std::optional<std::int64_t> n = readParameterInteger(text);
            if (!n) unparsable(site, text, syntax::NatType{});
            // A negative number is readable text with a bad value, so "-3" gets this error, while
            // a number too large for 64 bits is already reported as unparsable above.
            if (*n < 0) throw CompileError(errors::ParameterValueInvalidNat{site, *n});
            return INatLiteral<StdValue>(*n);
        }
        case ParameterKind::Index: {
            const std::optional<std::int64_t> v = readParameterInteger(text);
            if (!v) unparsable(site, text, syntax::IndexType{});
            // The bound is exclusive: size 3 admits 0, 1 and 2, and size 0 admits nothing.
            if (*v < 0 || *v >= reader.indexSize) {
                throw CompileError(errors::ParameterValueInvalidIndex{site, *v, reader.indexSize});
            }
            return IIndexLiteral<StdValue>(*v);
        }
        case ParameterKind::Bool: {
            const std::optional<bool> b = readParameterBool(text);
            if (!b) unparsable(site, text, syntax::BoolType{});
            return IBoolLiteral<StdValue>(*b);
        }
        case ParameterKind::Rat: {
            // Rationals have a grammar of their own without parentheses or spaces, so "(0.5)" is
            // unparsable although "(5)" is fine for a natural number.
            const std::optional<mpq_class> q = readParameterRational(text);
            if (!q) unparsable(site, text, syntax::RatType{});
            return IRatLiteral<StdValue>(*q);
        }
    }
    // Each case above returns or throws; this call only closes the path after the switch, where
    // the function would otherwise end without a value.
    unparsable(site, text, syntax::RatType{});
}

}  // namespace quorlan
