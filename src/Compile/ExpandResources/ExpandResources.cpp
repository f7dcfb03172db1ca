/*
 * Resource declarations are given their meaning in one forward walk over the program; after it
 * come the check for unused names, the solving of inferable parameters and the integrity records.
 * The walk keeps two contexts: a private one, which gains every declaration and is used to
 * normalise later types, and a result one, which gains only resources. One expansion state runs
 * through the walk: reading a dataset can change it, while the network and parameter checks only
 * read it. Order therefore matters, since a network whose size is an inferable parameter needs the
 * dataset that fixes it to be declared earlier.
 */
#include "Compile/ExpandResources/ExpandResources.hpp"

#include <set>

#include "Compile/ExpandResources/Dataset.hpp"
#include "Compile/ExpandResources/Network.hpp"
#include "Compile/ExpandResources/Parameter.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Platform/Overloaded.hpp"
#include "Prelude/IO.hpp"
#include "Resource/Integrity.hpp"

namespace quorlan {

namespace {

using platform::text;
using syntax::DefAbstract;
using syntax::DefFunction;

// An inferable parameter is in neither `kept` nor `resourceContext` when the walk ends. It is held
// in `state` alone until its solution is turned into a definition.
struct WalkResult {
    CoreProg kept;
    ResourceExpansionState state;
    FreeCtx<Builtin> resourceContext;
};

using StdExpr = Expr<Builtin>;

// The read-back of a resource's value. A dataset's list literal is as long as the file, so list
// spines are read back in a loop and the elements one by one; everything else (literals, types,
// sizes) is shallow and goes through `quote`. The tensors are shared with the value.
StdExpr readBackResourceValue(const Value<Builtin>& v) {
    // Each call handles one level of nesting and loops over its elements, so the recursion goes as
    // deep as the literals nest, not as far as they are long.
    if (std::optional<VecLitArgs<Value<Builtin>>> vec = matchIVecLiteral(v)) {
        std::vector<StdExpr> elements;
        elements.reserve(vec->vecLitElements.size());
        for (const Value<Builtin>& e : vec->vecLitElements) elements.push_back(readBackResourceValue(e));
        return IVecLiteral<StdExpr>(VecLitArgs<StdExpr>{
            syntax::mapArg([](const Value<Builtin>& t) { return quote<Builtin>(noProvenance, Lv(0), t); },
                           vec->vecLitType),
            quote<Builtin>(noProvenance, Lv(0), vec->vecLitDim), std::move(elements)});
    }
    // The element type has to be taken from the literal itself, and an empty list has no cons to
    // take it from, so the nil form is tried first and the cons form second.
    std::optional<Arg<Value<Builtin>>> elemType = matchINil(v);
    if (!elemType) {
        if (std::optional<ConsView<Value<Builtin>>> cons = matchICons(v)) elemType = cons->elemType;
    }
    if (elemType) {
        std::variant<std::vector<Value<Builtin>>, Value<Builtin>> spine = getDimsExprs(v);
        // Only a spine that comes back as a complete vector of items is rebuilt as a list; the
        // other alternative falls through to the plain `quote` below.
        if (const auto* items = std::get_if<0>(&spine)) {
            std::vector<StdExpr> elements;
            elements.reserve(items->size());
            for (const Value<Builtin>& e : *items) elements.push_back(readBackResourceValue(e));
            return mkListExpr<StdExpr>(quote<Builtin>(noProvenance, Lv(0), elemType->expr), elements);
        }
    }
    // Level 0 stands for no enclosing binders, which fits a top-level value: there is no bound
    // variable for the read-back to number.
    return quote<Builtin>(noProvenance, Lv(0), v);
}

// A resource given a value: its definition, as written and as evaluated.
DeclCtxEntry<Builtin> definedResource(const Provenance& p, const Identifier& x, const GluedExpr<Builtin>& type,
                                      const Value<Builtin>& value) {
    // The two halves must describe the same definition, so the written body is derived from the
    // evaluated one and not supplied separately.
    return DeclCtxEntry<Builtin>{DefFunction<StdExpr>{p, x, {}, type.unnormalised, readBackResourceValue(value)},
                                 DefFunction<Value<Builtin>>{p, x, {}, type.normalised, value}};
}

WalkResult walkDeclarations(Logger& logger, const Resources& resources, const CoreProg& program) {
    WalkResult out;
    // The walk's own declaration context: each declaration is normalised with the earlier datasets
    // and parameters unfolded.
    FreeCtx<Builtin> context;
    for (const syntax::GenericDecl<Expr<Builtin>>& decl : program) {
        const auto* abstract = std::get_if<DefAbstract<Expr<Builtin>>>(&decl);
        if (!abstract) {
            // The entry is evaluated in the environment of the declarations before it and only
            // then added, so a declaration does not see itself.
            context = addDeclEntry(context, mkDeclCtxEntry<Builtin>(logger, getFreeEnv(context), decl));
            out.kept.push_back(decl);
            continue;
        }
        const Provenance& p = abstract->provenance;
        const Identifier& x = abstract->identifier;
        // Taken before this declaration is added, so its type is evaluated against earlier
        // declarations only. The branches below replace `context` but leave this environment as it
        // is.
        const FreeEnv<Builtin> env = getFreeEnv(context);
        const Value<Builtin> v = normaliseInEnv<Builtin>(logger, env, emptyBoundEnv<Builtin>(), abstract->type);
        // Both forms are needed later: the checks inspect the normalised type, while the
        // resource's definition keeps the type as it was written.
        const GluedExpr<Builtin> glued = Glued(abstract->type, v);
        const DeclarationSite site{x, p};
        // The entry of a declaration that stays without a value.
        const DeclCtxEntry<Builtin> unvalued{decl, DefAbstract<Value<Builtin>>{p, x, abstract->sort, v}};

        std::visit(platform::Overloaded{
                       [&](const syntax::NetworkDef&) {
                           // The check finishes before its result is recorded, so a rejected
                           // network adds nothing to the state. A network has no value to unfold,
                           // hence the entry without one in both contexts.
                           out.state.addNetworkType(
                               x, checkNetwork(logger, env, out.state, resources.networks, site, glued));
                           context = addDeclEntry(context, unvalued);
                           out.resourceContext = addDeclEntry(out.resourceContext, unvalued);
                       },
                       [&](const syntax::DatasetDef&) {
                           // Besides giving the value, this call can record a solution in the
                           // state. If a dimension is the inferable parameter n and the file holds
                           // 100 entries there, n is fixed at 100 for the networks and datasets
                           // that follow.
                           const Value<Builtin> w = parseDataset(logger, out.state, resources.datasets, site, glued);
                           const DeclCtxEntry<Builtin> defined = definedResource(p, x, glued, w);
                           context = addDeclEntry(context, defined);
                           out.resourceContext = addDeclEntry(out.resourceContext, defined);
                       },
                       [&](const syntax::ParameterDef& parameter) {
                           // The early return keeps the parameter out of `resourceContext`, since
                           // its definition can be made only when all datasets have been read.
                           if (parameter.sort == syntax::ParameterSort::Inferable) {
                               // Stays a free variable for the declarations after it.
                               context = addDeclEntry(context, unvalued);
                               out.state.noteInferableParameter(p, x, glued);
                               return;
                           }
                           // The parsed value enters the context as a definition, so later types
                           // reduce with it: with n given as 5, a later index type of size n is
                           // seen as one of size 5.
                           const Value<Builtin> w = parseParameterValue(out.state, resources.parameters, site, glued);
                           const DeclCtxEntry<Builtin> defined = definedResource(p, x, glued, w);
                           context = addDeclEntry(context, defined);
                           out.resourceContext = addDeclEntry(out.resourceContext, defined);
                       },
                       [&](const syntax::PostulateDef&) {
                           // A postulate is not a resource: it stays in the program and out of
                           // `resourceContext`, and later types see it as an opaque name.
                           context = addDeclEntry(context, unvalued);
                           out.kept.push_back(decl);
                       },
                   },
                   abstract->sort);
    }
    return out;
}

void checkUnusedResources(Logger& logger, const Resources& resources, const FreeCtx<Builtin>& resourceContext) {
    // Declared names are compared whatever the kind of their declaration.
    std::set<std::string> declared;
    // Inferable parameters have not reached this context yet, so a value supplied for one of them
    // is counted as unused.
    resourceContext.forEach([&](const Identifier& id, const DeclCtxEntry<Builtin>&) { declared.insert(id.name); });
    const std::pair<ExternalResource, const std::map<std::string, std::string>*> kinds[] = {
        {ExternalResource::Network, &resources.networks},
        {ExternalResource::Dataset, &resources.datasets},
        {ExternalResource::Parameter, &resources.parameters},
    };
    for (const auto& [kind, supplied] : kinds) {
        if (resourceContext.empty()) {
            logDebug(logger, LoggingLevel::MinDetail,
                     text("No") + platform::space() + pretty(kind) + text("s found in program"));
        }
        std::set<std::string> unused;
        for (const auto& [name, value] : *supplied) {
            if (!declared.contains(name)) unused.insert(name);
        }
        // This is a warning and not an error, so expansion carries on. At most one is issued for
        // each kind, with all its unused names together.
        if (!unused.empty()) logger.logWarning(UnusedResources{kind, std::move(unused)});
    }
}

// Every inferable parameter, in identifier order, defined as the value a dataset fixed for it.
FreeCtx<Builtin> resolveInferableParameters(Logger& logger, const ResourceExpansionState& state,
                                            FreeCtx<Builtin> context) {
    // This has to wait for the end of the walk, because a dataset anywhere in the program may be
    // the one that fixes the value. The first parameter left without a solution ends the
    // compilation.
    for (const auto& [x, entry] : state.getInferableParameterContext()) {
        if (!entry.solution) {
            throw CompileError(errors::InferableParameterUninferrable{DeclarationSite{x, entry.provenance}});
        }
        const std::int64_t n = entry.solution->value;
        logDebugM(logger, LoggingLevel::MaxDetail, [&] {
            return text("Inferred") + platform::space() + text("'") + text(syntax::identifierText(x)) + text("'") +
                   platform::space() + text("as") + platform::space() + text("'") + text(std::to_string(n)) +
                   text("'");
        });
        // The definition carries the provenance of the dataset that fixed the value.
        context = addDeclEntry(context, definedResource(entry.solution->site.provenance, x, entry.type,
                                                        INatLiteral<Value<Builtin>>(n)));
    }
    return context;
}

}  // namespace

ExpandedResources expandResources(Logger& logger, StdIO& io, const Resources& resources, const CoreProg& program) {
    return logCompilerPass(logger, LoggingLevel::MinDetail, text("expansion of external resources"), [&] {
        logDebugM(logger, LoggingLevel::MidDetail,
                  [&] { return text("Resources:") + platform::hardline() + platform::indent(2, pretty(resources)); });
        WalkResult walked = walkDeclarations(logger, resources, program);
        // This comes before the inferable parameters are defined: once they were in the context,
        // their names would count as declared here.
        checkUnusedResources(logger, resources, walked.resourceContext);
        FreeCtx<Builtin> context = resolveInferableParameters(logger, walked.state, walked.resourceContext);
        // The file hashes come out of the state, so the walk must be complete before they are
        // asked for.
        ResourcesIntegrityInfo integrity = generateResourcesIntegrityInfo(io, resources, walked.state.getFileHashes());
        return ExpandedResources{std::move(walked.kept), walked.state.getNetworkContext(), std::move(context),
                                 std::move(integrity)};
    });
}

}  // namespace quorlan
