#pragma once
// The front end run with a stand-in checker: it hands back the scope-checked program, holes
// filled, as the typed one, records which modules it was asked to check, and can be told to fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Print/Error.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Platform/Exceptions.hpp"
#include "TypeCheck.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan::test {

// The program with every hole (an unannotated binder's type, say) replaced by a universe, where
// a real checker would put the type it inferred: enough for the declarations to be evaluated.
inline CoreProg fillHoles(const CoreProg& program) {
    CoreProg out;
    out.reserve(program.size());
    auto fill = [](const Expr<Builtin>& e) {
        return replace(e, [](const Expr<Builtin>& x, Lv) -> std::optional<Expr<Builtin>> {
            if (x.kind() == ExprKind::Hole) return Expr<Builtin>::Universe(noProvenance, UniverseLevel(0));
            return std::nullopt;
        });
    };
    for (const auto& decl : program) out.push_back(syntax::traverseDecl(fill, decl));
    return out;
}

class FakeChecker {
public:
    FakeChecker()
        : entries{[this](Logger&, const syntax::Module& module, const FreeCtx<Builtin>& importsCtx,
                         const CoreProg& program) {
                      checkedModules.push_back(syntax::moduleText(module));
                      importsCtxSizes.push_back(importsCtx.size());
                      if (failWith) failWith(module, program);
                      return fillHoles(program);
                  },
                  [this](Logger&, const FreeCtx<Builtin>& ctx, const Expr<Builtin>& expr) {
                      importsCtxSizes.push_back(ctx.size());
                      return expr;
                  }} {}
    FakeChecker(const FakeChecker&) = delete;
    FakeChecker& operator=(const FakeChecker&) = delete;

    // The module text of every program checked, in order.
    std::vector<std::string> checkedModules;
    // The size of the declaration context given with every check.
    std::vector<std::size_t> importsCtxSizes;
    // Called before a program is handed back; throws to make the check fail.
    std::function<void(const syntax::Module&, const CoreProg&)> failWith;

    StandardTypeChecking entries;
};

// The error as the compile-action runner prints it, without the line end.
inline std::string printedDetails(const CompileError& error) {
    return platform::layoutAsText(pretty(details(error)));
}

// A working folder with its own library store, a recording console and logger, and the checker.
class FrontEndFixture : public ::testing::Test {
protected:
    FrontEndFixture() : home_("QUORLAN_PATH", (folder / "home").string()) {}

    FrontEnd frontEnd() { return FrontEnd{console, logger, checker.entries}; }

    std::filesystem::path write(const std::string& name, const std::string& text) {
        std::filesystem::path path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        testing_support::writeFile(path, text);
        return path;
    }

    std::filesystem::path storeFolder() const { return folder / "home" / "libraries" / "std"; }

    // What a check run printed: its standard output and error, and whether it ended in failure.
    struct CheckRun {
        std::string out;
        std::string err;
        bool failed = false;
    };

    // The check mode with the real standard checker and the given auxiliary system on the text as
    // spec.qlx, without an object file from an earlier run; nothing is logged.
    CheckRun runCheckMode(const std::string& text, SecondaryTypeSystem system) {
        std::filesystem::path path = write("spec.qlx", text);
        std::filesystem::remove(folder / "spec.qlxo");
        const LoggingSettings quiet{[](const std::string&) {}, LoggingLevel::NoDetail, false};
        CheckRun run;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        try {
            typeCheckWith(console, quiet, TypeCheckOptions{path.string(), system}, standardTypeChecking());
        } catch (const platform::ExitRequest&) {
            run.failed = true;
        }
        run.err = ::testing::internal::GetCapturedStderr();
        run.out = ::testing::internal::GetCapturedStdout();
        return run;
    }

    // Forgets what earlier runs logged and checked.
    void startNewRun() {
        logger.messages.clear();
        checker.checkedModules.clear();
        checker.importsCtxSizes.clear();
    }

    testing_support::TemporaryFolder folder;
    testing_support::RecordingStdIO console;
    testing_support::RecordingLogger logger{LoggingLevel::MinDetail};
    FakeChecker checker;

private:
    testing_support::ScopedEnvironment home_;
};

}  // namespace quorlan::test
