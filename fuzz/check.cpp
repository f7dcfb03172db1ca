// The whole front road of `check` on one text: parse, elaborate, scope-check and type-check it
// against the standard library (checked once, at start-up), then print what the user would see:
// the error, or the warnings. CompileError is the documented failure.

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "Compile/Context/Free.hpp"
#include "Compile/Error.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Scope.hpp"
#include "Libraries/StandardLibrary.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Prelude/Warning.hpp"
#include "Syntax/Parse/Elaborate.hpp"
#include "Syntax/Parse/Parser.hpp"
#include "Target.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan::fuzz {
namespace {

template <class T>
T orThrow(const syntax::Origin& origin, syntax::ParseResult<T> result) {
  if (auto* error = std::get_if<syntax::ParseError>(&result))
    throw CompileError(errors::ParseError{{origin.modulePath, origin.filePath}, std::move(*error)});
  return std::move(std::get<T>(result));
}

// Parse, elaborate, scope-check and type-check, as the front end does for a text without an
// object file.
TypedProg checkText(Logger& logger, const syntax::Module& module, const Imports& imports,
                    const FreeCtx<Builtin>& importsCtx, const std::string& path, std::string_view text) {
  const syntax::Origin* const origin = syntax::mkOrigin({module}, path);
  const syntax::RawProg raw = orThrow(*origin, syntax::readAndParseProg(*origin, text));
  const NamedProg elaborated = orThrow(
      *origin,
      syntax::traverseDecls([&](const syntax::RawDecl& decl) { return syntax::elaborateDecl(*origin, decl); }, raw));
  CoreProg scoped = scopeCheck(logger, imports, elaborated);
  return standardTypeChecking().typeCheckProg(logger, module, importsCtx, std::move(scoped));
}

struct StandardLibraryContext {
  Imports imports;
  FreeCtx<Builtin> ctx;
};

const StandardLibraryContext& standardLibraryContext() {
  static const StandardLibraryContext loaded = [] {
    SilentLoggerT logger;
    const Library& library = standardLibrary();
    StandardLibraryContext out;
    out.imports.push_back(checkText(logger, syntax::StdLib{}, {}, {}, "std.qlx", library.libraryContent));
    out.ctx = mkImportsDeclCtx(logger, out.imports);
    return out;
  }();
  return loaded;
}

int checkSpecification(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = asText(data, size);
  const StandardLibraryContext& library = standardLibraryContext();
  SilentLoggerT logger;
  try {
    checkText(logger, syntax::User{}, library.imports, library.ctx, "spec.qlx", text);
    if (!logger.warnings().empty()) showCompileWarnings(groupWarnings(logger.warnings()));
  } catch (const CompileError& error) {
    platform::layoutAsText(pretty(details(error)));
  }
  return 0;
}

}  // namespace
}  // namespace quorlan::fuzz

QUORLAN_FUZZ_INITIALIZE(quorlan::fuzz::standardLibraryContext)
QUORLAN_FUZZ_TARGET("check", quorlan::fuzz::checkSpecification)
