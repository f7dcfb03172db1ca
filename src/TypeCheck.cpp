#include "TypeCheck.hpp"

#include <ostream>

#include <variant>
#include "CommandLine/RecordText.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Type/Linearity/Check.hpp"
#include "Compile/Type/Polarity/Check.hpp"
#include "Compile/Type/RecheckPreparation.hpp"
#include "Compile/Type/Decidability/TypeCheck.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"
#include "Data/Builtin/Polarity/Printable.hpp"
#include "Prelude/Failure.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/PrintType.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan {

std::string show(const TypeCheckOptions& options) {
    return RecordText("TypeCheckOptions")
        .field("specification", showText(options.specification))
        .field("secondaryTypeSystem",
               options.secondaryTypeSystem ? showJust(show(*options.secondaryTypeSystem)) : "Nothing")
        .str();
}

std::ostream& operator<<(std::ostream& out, const TypeCheckOptions& options) { return out << show(options); }


namespace {

// The linearity and polarity re-checks re-check what the query compiler's diagnosis re-checks: the
// user program monomorphised (keeping its properties) and resolved, joined with the standard
// library, and prepared. Unused declarations other than properties are dropped on the way. Nothing
// is printed before the re-check has succeeded.
template <class B, class Recheck>
void recheckAuxiliary(Logger& logger, const FrontEndResult& result, Recheck recheck) {
    TypedProg prepared = prepareSpecificationForAuxiliaryRecheck(logger, result.imports, result.program);
    auto checked = recheck(logger, prepared);
    if (const auto* error = std::get_if<CompileError>(&checked)) throw *error;
    printPropertyTypes(std::get<syntax::GenericProg<Expr<B>>>(checked));
}

}  // namespace

void typeCheckWith(StdIO& console, const LoggingSettings& settings, const TypeCheckOptions& options,
                   const StandardTypeChecking& checking) {
    runCompileMonad(settings, [&](Logger& logger) {
        FrontEnd frontEnd{console, logger, checking};
        // The standard check alone needs no typed program: current object files are not decoded.
        if (!options.secondaryTypeSystem) return checkUserProg(frontEnd, std::filesystem::path(options.specification));
        FrontEndResult result = typeCheckUserProg(frontEnd, options);
        switch (*options.secondaryTypeSystem) {
            case SecondaryTypeSystem::LinearityTypes:
                return recheckAuxiliary<LinearityBuiltin>(logger, result, typecheck::linearityTypeCheck);
            case SecondaryTypeSystem::PolarityTypes:
                return recheckAuxiliary<PolarityBuiltin>(logger, result, typecheck::polarityTypeCheck);
            case SecondaryTypeSystem::DecidabilityTypes: {
                // Nothing is printed before the re-check has succeeded.
                TypedProg merged = mergeImports(result.imports, result.program);
                return printPropertyTypes(decidabilityTypeCheck(logger, prepareForDecidabilityCheck(logger, merged)));
            }
        }
    });
}

void typeCheck(StdIO& console, const LoggingSettings& settings, const TypeCheckOptions& options) {
    typeCheckWith(console, settings, options, standardTypeChecking());
}

}  // namespace quorlan
