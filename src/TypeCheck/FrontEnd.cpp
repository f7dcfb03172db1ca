#include "TypeCheck/FrontEnd.hpp"

#include <memory>
#include <string>
#include <utility>

#include "Compile/Context/Free.hpp"
#include "Compile/Print/Error.hpp"
#include "Libraries/StandardLibrary.hpp"
#include "Platform/RunStep.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Parse/Elaborate.hpp"
#include "Syntax/Parse/Parser.hpp"
#include "TypeCheck.hpp"
#include "Verify/Specification/IO.hpp"

namespace quorlan {

namespace fs = std::filesystem;
using platform::text;

namespace detail {

void exitWithCompileError(const CompileError& error) { fatalError(pretty(details(error))); }

}  // namespace detail

namespace {

// A parse or elaboration failure as the compile error that names where the text came from.
[[noreturn]] void throwParseError(const syntax::Origin& origin, syntax::ParseError error) {
    throw CompileError(errors::ParseError{{origin.modulePath, origin.filePath}, std::move(error)});
}

template <class T>
T orThrowParseError(const syntax::Origin& origin, syntax::ParseResult<T> result) {
    if (result.index() == 1) throwParseError(origin, std::move(std::get<1>(result)));
    return std::move(std::get<0>(result));
}

}  // namespace

FrontEndResult typeCheckUserProg(const FrontEnd& frontEnd, const fs::path& specification) {
    Imports imports{loadLibrary(frontEnd, standardLibrary())};
    TypedProg program = typeCheckOrLoadProg(frontEnd, syntax::User{}, imports, specification);
    return FrontEndResult{std::move(imports), std::move(program)};
}

FrontEndResult typeCheckUserProg(const FrontEnd& frontEnd, const TypeCheckOptions& options) {
    return typeCheckUserProg(frontEnd, fs::path(options.specification));
}

void checkUserProg(const FrontEnd& frontEnd, const fs::path& specification) {
    const Library& library = standardLibrary();
    const std::string& name = library.libraryInfo.libraryName;
    // The library comes first, as in every run: found (installed when missing) and, unless its
    // object file is current, checked and stored, in its logged section.
    fs::path libraryContent;
    std::string libraryText;
    std::optional<TypedProg> libraryProgram;
    logCompilerSection(frontEnd.logger, LoggingLevel::MinDetail, text("Loading library '" + name + "'"), [&] {
        libraryContent = findLibraryContentFile(frontEnd.logger, library);
        libraryText = readSpecification(frontEnd.console, libraryContent);
        if (!objectFileIsCurrent(frontEnd.logger, libraryContent, libraryText)) {
            libraryProgram = typeCheckOrLoadProg(frontEnd, syntax::StdLib{}, Imports{}, libraryContent);
        }
    });
    std::string specText = readSpecification(frontEnd.console, specification);
    if (objectFileIsCurrent(frontEnd.logger, specification, specText)) return;
    if (!libraryProgram) {
        // Its object file was found current above and said so; decoding it now adds no message.
        SilentLoggerT quiet;
        libraryProgram = readObjectFile(quiet, libraryContent, libraryText);
        if (!libraryProgram) libraryProgram = typeCheckOrLoadProg(frontEnd, syntax::StdLib{}, Imports{}, libraryContent);
    }
    typeCheckOrLoadProg(frontEnd, syntax::User{}, Imports{std::move(*libraryProgram)}, specification);
}

TypedProg loadLibrary(const FrontEnd& frontEnd, const Library& library) {
    const std::string& name = library.libraryInfo.libraryName;
    return logCompilerSection(frontEnd.logger, LoggingLevel::MinDetail, text("Loading library '" + name + "'"), [&] {
        fs::path content = findLibraryContentFile(frontEnd.logger, library);
        // A library imports nothing; its object file lies beside its text in the store.
        return typeCheckOrLoadProg(frontEnd, syntax::StdLib{}, Imports{}, content);
    });
}

TypedProg typeCheckOrLoadProg(const FrontEnd& frontEnd, const syntax::Module& module, const Imports& imports,
                              const fs::path& specification) {
    std::string specText = readSpecification(frontEnd.console, specification);
    std::optional<TypedProg> stored = platform::inRunStep(
        "reading an object file", [&] { return readObjectFile(frontEnd.logger, specification, specText); });
    if (stored) return std::move(*stored);

    const syntax::Origin* origin = syntax::mkOrigin({module}, specification.string());
    // The named program is needed only to scope: it is released before the checking starts, which
    // holds everything it builds for a declaration at once.
    CoreProg scoped = [&] {
        NamedProg elaborated = platform::inRunStep("parsing", [&] {
            syntax::RawProg raw = orThrowParseError(*origin, syntax::readAndParseProg(*origin, specText));
            return orThrowParseError(
                *origin, syntax::traverseDecls(
                             [&](const syntax::RawDecl& decl) { return syntax::elaborateDecl(*origin, decl); }, raw));
        });
        return platform::inRunStep("scope checking", [&] { return scopeCheck(frontEnd.logger, imports, elaborated); });
    }();
    TypedProg checked = platform::inRunStep("type checking", [&] {
        FreeCtx<Builtin> importsCtx = mkImportsDeclCtx(frontEnd.logger, imports);
        return frontEnd.checking.typeCheckProg(frontEnd.logger, module, importsCtx, std::move(scoped));
    });
    // Written only now: a text that fails to check leaves an older object file as it was.
    platform::inRunStep("writing an object file", [&] { writeObjectFile(specification, specText, checked); });
    return checked;
}

FreeCtx<Builtin> mkImportsDeclCtx(Logger& logger, const Imports& imports) {
    FreeCtx<Builtin> ctx;
    for (const TypedProg& program : imports) {
        for (const auto& decl : program) ctx = addDeclEntry(ctx, mkDeclCtxEntry(logger, getFreeEnv(ctx), decl));
    }
    return ctx;
}

Expr<Builtin> parseAndTypeCheckExpr(const FrontEnd& frontEnd, std::string_view label, std::string_view exprText) {
    TypedProg library = loadLibrary(frontEnd, standardLibrary());
    FreeCtx<Builtin> ctx = mkImportsDeclCtx(frontEnd.logger, Imports{std::move(library)});

    const syntax::Origin* origin = syntax::mkOrigin({syntax::User{}}, std::string(label));
    syntax::RawExprPtr raw = orThrowParseError(*origin, syntax::readExpr(exprText));
    syntax::Expr elaborated = orThrowParseError(*origin, syntax::elabExpr(*origin, raw));
    Expr<Builtin> scoped = scopeCheckClosedExpr(elaborated);
    return frontEnd.checking.typeCheckSolitaryExpr(frontEnd.logger, ctx, scoped);
}

}  // namespace quorlan
