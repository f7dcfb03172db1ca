#pragma once
// The front end that the check, list and compile modes share: load the standard library, read the
// specification, and either reuse its typed object file or parse, elaborate, scope-check and
// type-check it and store the result. Also the runner in which those modes run their compile
// action, which turns a compile error into the printed error frame and exit status 1.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Compile/Context/Free.hpp"
#include "Compile/Error.hpp"
#include "Compile/ObjectFile.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Scope.hpp"
#include "Libraries/Library.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Module.hpp"

namespace quorlan {

class StdIO;
struct TypeCheckOptions;

// The typed programs of the loaded libraries, in import order (always just the standard library).
using Imports = std::vector<TypedProg>;

struct FrontEndResult {
    Imports imports;
    TypedProg program;
};

// The checking entries of the standard type system, with its instance table and normaliser
// already chosen. The front end is given them instead of calling the checker directly, so the
// same road runs with any checker.
struct StandardTypeChecking {
    // The declarations of a scope-checked program of the module, checked in order against the
    // declaration context of the imports. Errors are thrown as CompileError. The program is given
    // away, so that each declaration's source can be released as soon as it is checked.
    std::function<TypedProg(Logger&, const syntax::Module&, const FreeCtx<Builtin>&, CoreProg&&)> typeCheckProg;
    // One scope-checked closed expression, checked against the declaration context.
    std::function<Expr<Builtin>(Logger&, const FreeCtx<Builtin>&, const Expr<Builtin>&)> typeCheckSolitaryExpr;
};

// The services one front-end run works with.
struct FrontEnd {
    StdIO& console;
    Logger& logger;
    const StandardTypeChecking& checking;
};

// Loads the standard library, then checks (or reloads) the specification against it.
FrontEndResult typeCheckUserProg(const FrontEnd& frontEnd, const std::filesystem::path& specification);
// The same for the check mode's options; only the specification is read.
FrontEndResult typeCheckUserProg(const FrontEnd& frontEnd, const TypeCheckOptions& options);

// The check alone, as `typeCheckUserProg` does it, with the same messages, but without the typed
// programs: an object file that this version wrote from the very text (`objectFileIsCurrent`)
// stands for the check and is not decoded. The library is decoded only when the specification
// must be checked against it.
void checkUserProg(const FrontEnd& frontEnd, const std::filesystem::path& specification);

// The library's typed program, from its text in the library store (installed there first when
// needed) or from the typed object file beside that text.
TypedProg loadLibrary(const FrontEnd& frontEnd, const Library& library);

// The typed program of the text at the path: the stored one when the object file beside the text
// holds the hash of exactly this text; otherwise the text is parsed, elaborated, scope-checked
// against the imports and type-checked, and only then is the object file (re)written.
TypedProg typeCheckOrLoadProg(const FrontEnd& frontEnd, const syntax::Module& module, const Imports& imports,
                              const std::filesystem::path& specification);

// The declaration context of the imports' declarations, in order; each declaration is evaluated
// against the ones before it, and a later one with the same identifier replaces the earlier entry.
FreeCtx<Builtin> mkImportsDeclCtx(Logger& logger, const Imports& imports);

// One closed expression checked against the standard library. The label stands where a file path
// stands in the origin of parse errors (module User).
Expr<Builtin> parseAndTypeCheckExpr(const FrontEnd& frontEnd, std::string_view label, std::string_view text);

namespace detail {
// Writes the error's printed details directly on the process's standard error and requests exit 1.
[[noreturn]] void exitWithCompileError(const CompileError& error);
}  // namespace detail

// Runs a compile action (`action(logger)`) under the logging runner and returns its value. A
// CompileError thrown by the action is logged at MinDetail, the runner then prints the warnings
// collected so far, and the error is written directly on standard error before the run ends with
// an exit request of code 1. Every other failure passes through unchanged, without the warnings.
template <class Action>
auto runCompileMonad(const LoggingSettings& settings, Action&& action) {
    using Result = std::invoke_result_t<Action&, Logger&>;
    std::optional<CompileError> failure;
    if constexpr (std::is_void_v<Result>) {
        runLoggerT(settings, [&](Logger& logger) {
            try {
                logCompileError(logger, [&] { action(logger); });
            } catch (const CompileError& error) {
                failure.emplace(error);
            }
        });
        if (failure) detail::exitWithCompileError(*failure);
    } else {
        std::optional<Result> result = runLoggerT(settings, [&](Logger& logger) -> std::optional<Result> {
            try {
                return logCompileError(logger, [&] { return action(logger); });
            } catch (const CompileError& error) {
                failure.emplace(error);
                return std::nullopt;
            }
        });
        if (failure) detail::exitWithCompileError(*failure);
        return std::move(*result);
    }
}

}  // namespace quorlan
