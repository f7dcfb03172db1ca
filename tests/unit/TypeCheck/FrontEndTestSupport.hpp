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
#include "TypeCheck/FrontEnd.hpp"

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
