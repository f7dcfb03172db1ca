#include "TypeCheck.hpp"

#include <ostream>

#include "CommandLine/RecordText.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Type/Decidability/TypeCheck.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"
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

// The re-check of a typed program in an auxiliary type system. None of the auxiliary systems
// exists yet, so each one says so; the standard check before it has already succeeded and its
// object files stay.
[[noreturn]] void recheckInSecondaryTypeSystem(SecondaryTypeSystem system, const TypedProg&) {
    throw UnrecoverableError("The '" + platform::layoutAsText(pretty(system)) + "' type system is not yet supported.");
}

}  // namespace

void typeCheckWith(StdIO& console, const LoggingSettings& settings, const TypeCheckOptions& options,
                   const StandardTypeChecking& checking) {
    runCompileMonad(settings, [&](Logger& logger) {
        FrontEnd frontEnd{console, logger, checking};
        // The standard check alone needs no typed program: current object files are not decoded.
        if (!options.secondaryTypeSystem) return checkUserProg(frontEnd, std::filesystem::path(options.specification));
        FrontEndResult result = typeCheckUserProg(frontEnd, options);
        TypedProg merged = mergeImports(result.imports, result.program);
        // Nothing is printed before the re-check has succeeded.
        if (*options.secondaryTypeSystem == SecondaryTypeSystem::DecidabilityTypes)
            return printPropertyTypes(decidabilityTypeCheck(logger, prepareForDecidabilityCheck(logger, merged)));
        recheckInSecondaryTypeSystem(*options.secondaryTypeSystem, merged);
    });
}

void typeCheck(StdIO& console, const LoggingSettings& settings, const TypeCheckOptions& options) {
    typeCheckWith(console, settings, options, standardTypeChecking());
}

}  // namespace quorlan
