#include "Compile.hpp"

#include <algorithm>
#include <memory>
#include <ostream>

#include "Backend/Agda/Interact.hpp"
#include "Backend/LossFunction/Driver.hpp"
#include "Backend/LossFunction/JSON/Encoding.hpp"
#include "Backend/LossFunction/LogicCompilation.hpp"
#include "Backend/Prelude/ResultWriter.hpp"
#include "Backend/Queries/CompileToQueries.hpp"
#include "Backend/Rocq/Interact.hpp"
#include "CommandLine/RecordText.hpp"
#include "Compile/Dependency.hpp"
#include "Compile/Descope.hpp"
#include "Compile/FunctionaliseResources.hpp"
#include "Compile/Monomorphisation.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Simplify.hpp"
#include "Compile/Type/Decidability/TypeCheck.hpp"
#include "Compile/Type/Subsystem.hpp"
#include "CompileRoad.hpp"
#include "Platform/Background.hpp"
#include "Prelude/Failure.hpp"
#include "Resource.hpp"
#include "Resource/HashInAdvance.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/StandardChecking.hpp"
#include "Verify/QueryFormat.hpp"

namespace quorlan {

std::string show(const CompileOptions& options) {
    return RecordText("CompileOptions")
        .field("target", show(options.target))
        .field("specification", showText(options.specification))
        .field("declarationsToCompile", showTexts(options.declarationsToCompile))
        .field("networkLocations", showTextMap(options.networkLocations))
        .field("datasetLocations", showTextMap(options.datasetLocations))
        .field("parameterValues", showTextMap(options.parameterValues))
        .field("output", showOptionalText(options.output))
        .field("moduleName", showOptionalText(options.moduleName))
        .field("verificationCache", showOptionalText(options.verificationCache))
        .field("outputAsJSON", showBool(options.outputAsJSON))
        .str();
}

std::ostream& operator<<(std::ostream& out, const CompileOptions& options) { return out << show(options); }

std::set<std::string> requestedNames(const CompileOptions& options) {
    return {options.declarationsToCompile.begin(), options.declarationsToCompile.end()};
}

std::vector<std::string> missingRequestedDeclarations(const std::set<std::string>& requested, const TypedProg& program) {
    std::set<std::string> declared;
    for (const auto& decl : program) declared.insert(syntax::identifierOf(decl).name);
    std::vector<std::string> missing;
    std::set_difference(requested.begin(), requested.end(), declared.begin(), declared.end(), std::back_inserter(missing));
    return missing;
}

bool keepUnusedDeclaration(const std::set<std::string>& requested, const Identifier& identifier) {
    return requested.empty() || requested.contains(identifier.name);
}

namespace {

// The resources as the query compiler reads them.
Resources resourcesOf(const CompileOptions& options) {
    return Resources{options.specification, options.networkLocations, options.datasetLocations,
                     options.parameterValues};
}

// Every declaration is specialised over its implicit and instance parameters and keeps its
// explicit ones.
MonomorphisationSettings<Builtin> monoSettings(const std::set<std::string>& requested) {
    return MonoSettings<Builtin>([](const ExprBinder<Builtin>& binder) { return !syntax::isExplicit(binder.visibility); },
                                 [&requested](const Identifier& identifier) {
                                     return keepUnusedDeclaration(requested, identifier);
                                 });
}

// The theorem-prover road: the user's declarations are the roots of the pruning, the rest is
// checked for decidability and printed as a prover module. The whole module is compiled before
// anything is written.
void compileToProver(Logger& logger, StdIO& console, const CompileOptions& options, ITP itp, const TypedProg& program) {
    std::vector<syntax::Name> roots;
    for (const auto& decl : program)
        if (syntax::identifierOf(decl).modulePath == syntax::ModulePath{syntax::User{}})
            roots.push_back(syntax::identifierOf(decl).name);
    TypedProg pruned =
        pruneUnusedDeclarations(logger, program, [&] { return createDependencyGraph(program); }, roots);
    auto decidable = decidabilityTypeCheck(logger, pruned);
    std::optional<std::filesystem::path> output;
    if (options.output) output = std::filesystem::path(*options.output);
    if (itp == ITP::Rocq) {
        platform::Doc module = rocq::compileProgToRocq(logger, decidable, rocq::RocqOptions{output, options.moduleName});
        rocq::writeRocqFile(console, logger, output, module);
        return;
    }
    agda::AgdaOptions agdaOptions;
    if (options.verificationCache) agdaOptions.verificationCache = std::filesystem::path(*options.verificationCache);
    agdaOptions.output = output;
    agdaOptions.moduleName = options.moduleName;
    platform::Doc module = agda::compileProgToAgda(logger, decidable, agdaOptions);
    agda::writeAgdaFile(console, logger, agdaOptions.output, module);
}

// The loss program in the specification language: each declaration read back from its JSON form,
// its loss builtins replaced by standard ones, named and cleaned for display, and printed as a
// property with an unqualified name.
platform::Doc printLossProgram(const JProg& program) {
    syntax::GenericProg<syntax::Expr> printed;
    for (const LossDecl& decl : convertFromJSONProg(program)) {
        const auto& f = std::get<syntax::DefFunction<Expr<LossBuiltin>>>(decl);
        printed.push_back(syntax::DefFunction<syntax::Expr>{f.provenance, f.identifier, f.annotations,
                                                            clean(descopeExprInEmptyCtx(f.type)),
                                                            clean(descopeExprInEmptyCtx(f.body))});
    }
    return prettyUsing(PrintAs{QuorlanLang::External}, printed);
}

// The loss road: the merged program's inferable parameters go first and its resources become
// explicit parameters, then every property is compiled under the logic and converted to a JSON
// loss program. The whole text is built before the output is opened, so a failure writes nothing.
void compileToLoss(Logger& logger, StdIO& console, const CompileOptions& options, DifferentiableLogicID logic,
                   TypedProg merged) {
    // With JSON, each property goes through its compilation, conversion and text before the next,
    // and the text is kept as its chunks: what is alive does not grow with the program but for the
    // text itself. The printed form needs the whole JSON program.
    std::vector<std::string> pieces;
    JProg jsonProgram;
    {
        const TypedProg program4 = functionaliseResources(logger, hoistInferableParameters(merged));
        merged = TypedProg();
        const CompiledLogic compiledLogic = compileLogic(logger, logic, dslFor(logic));
        if (options.outputAsJSON)
            writeLossProgramJson(logger, compiledLogic, program4,
                                 [&pieces](std::string_view chunk) { pieces.emplace_back(chunk); });
        else
            jsonProgram = convertToJSONProg(logger, convertToLossTensors(logger, compiledLogic, program4));
    }
    std::optional<std::filesystem::path> output;
    if (options.output) output = std::filesystem::path(*options.output);
    if (options.outputAsJSON)
        writeTextPiecesToFile(console, logger, std::nullopt, output, pieces);
    else
        writeResultToFile(console, logger, std::nullopt, output, printLossProgram(jsonProgram));
}

}  // namespace

void compileWith(StdIO& console, const LoggingSettings& settings, const CompileOptions& options,
                 const StandardTypeChecking& checking) {
    // The worker hashes the network files while the front end runs, and later writes the output
    // files while the next ones are produced.
    platform::BackgroundWorker& worker = platform::processBackgroundWorker();
    platform::BackgroundScope background(worker);
    // The theorem-prover road reads no resource.
    FileHashesInAdvance networkHashes(worker, options.target.queryFormat() ? options.networkLocations
                                                                           : std::map<std::string, std::string>{});
    const Resources resources = resourcesOf(options);
    const std::set<std::string> requested = requestedNames(options);
    const MonomorphisationSettings<Builtin> mono = monoSettings(requested);

    runCompileMonad(settings, [&](Logger& logger) {
        FrontEnd frontEnd{console, logger, checking};
        const FrontEndResult checked = typeCheckUserProg(frontEnd, std::filesystem::path(options.specification));

        std::vector<std::string> missing = missingRequestedDeclarations(requested, checked.program);
        if (!missing.empty()) throw CompileError(errors::MissingRequestedDeclarations{std::move(missing)});

        const TypedProg program1 = monomorphise(logger, checked.program, mono);
        const TypedProg program2 = resolveInstanceArgumentsAndCasts(logger, program1);

        if (const ITP* itp = options.target.itp()) {
            compileToProver(logger, console, options, *itp, program2);
            return;
        }
        if (const DifferentiableLogicID* logic = options.target.logic()) {
            compileToLoss(logger, console, options, *logic, mergeImports(checked.imports, program2));
            return;
        }
        // The prover and loss targets returned above: what is left is a query format.
        const QueryFormatID* format = options.target.queryFormat();
        std::optional<std::filesystem::path> output;
        if (options.output) output = std::filesystem::path(*options.output);
        const TypedProg merged = mergeImports(checked.imports, program2);
        compileToQueries(logger, console, queryFormats(*format), merged, resources, output);
    });
}

void compile(StdIO& console, const LoggingSettings& settings, const CompileOptions& options) {
    compileWith(console, settings, options, standardTypeChecking());
}

}  // namespace quorlan
