#pragma once
// Specifications compiled as the compile mode compiles them: the text goes through the front end
// with the standard type checker, is monomorphised, has its instance arguments and casts resolved,
// is merged behind the standard library, and is handed to `compileToQueries`. Networks are small
// placeholder files: compilation only hashes them.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Queries/CompileToQueries.hpp"
#include "Compile/Error.hpp"
#include "Compile/Monomorphisation.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Type/Standard/Check.hpp"
#include "Compile/Type/Standard/InstanceTable.hpp"
#include "Compile/Type/Subsystem.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "Verify/QueryFormat.hpp"

namespace quorlan::querydrivertest {

namespace fs = std::filesystem;

inline StandardTypeChecking standardCheckingForQueries() {
  return StandardTypeChecking{
      [](Logger& logger, const syntax::Module& module, const FreeCtx<Builtin>& importsCtx, const CoreProg& program) {
        return typecheck::typeCheckProg<Builtin>(logger, module, typecheck::standardBuiltinInstances(), importsCtx,
                                                 program);
      },
      [](Logger& logger, const FreeCtx<Builtin>& ctx, const Expr<Builtin>& expr) {
        return typecheck::typeCheckSolitaryExpr<Builtin>(logger, typecheck::standardBuiltinInstances(), ctx, expr);
      }};
}

inline std::string printedError(const CompileError& error) { return platform::layoutAsText(pretty(details(error))); }

// The library store shared by every road of the process, so the standard library is checked once.
inline const fs::path& sharedLibraryStore() {
  static testing_support::TemporaryFolder store;
  return store.path();
}

class QlxRoad {
 public:
  explicit QlxRoad(LoggingLevel level = LoggingLevel::NoDetail)
      : home_("QUORLAN_PATH", sharedLibraryStore().string()), logger(level) {
    resources.specification = (folder.path() / "spec.qlx").string();
  }

  // A placeholder file for the network of that name.
  QlxRoad& network(const std::string& name) {
    const fs::path path = folder.path() / (name + ".onnx");
    testing_support::writeFile(path, "placeholder " + name);
    resources.networks[name] = path.string();
    return *this;
  }

  // The program handed to the query compiler: checked, monomorphised, resolved, and merged behind
  // the standard library. The front end and the passes before the compiler log nothing.
  CoreProg prepare(const std::string& text) {
    testing_support::writeFile(resources.specification, text);
    testing_support::RecordingLogger quiet(LoggingLevel::NoDetail);
    testing_support::RecordingStdIO io;
    StandardTypeChecking checking = standardCheckingForQueries();
    FrontEndResult checked = typeCheckUserProg(FrontEnd{io, quiet, checking}, resources.specification);
    auto settings = MonoSettings<Builtin>([](const ExprBinder<Builtin>& b) { return !syntax::isExplicit(b.visibility); },
                                          [](const Identifier&) { return true; });
    CoreProg mono = monomorphise(quiet, checked.program, settings);
    CoreProg resolved = resolveInstanceArgumentsAndCasts(quiet, mono);
    return mergeImports(checked.imports, resolved);
  }

  // The whole road, with the queries in the output folder `out()` or, without a folder, on the
  // recorded console.
  void compile(const std::string& text, QueryFormatID format = QueryFormatID::MarabouQueries, bool toFolder = true) {
    CoreProg program = prepare(text);
    compileToQueries(logger, console, queryFormats(format), program, resources,
                     toFolder ? std::optional<fs::path>(out()) : std::nullopt);
  }

  // The error the road ends in; a test failure when it succeeds.
  std::optional<CompileError> failure(const std::string& text, QueryFormatID format = QueryFormatID::MarabouQueries) {
    try {
      compile(text, format);
    } catch (const CompileError& e) {
      return e;
    }
    return std::nullopt;
  }

  fs::path out() const { return folder.path() / "out"; }
  std::string file(const std::string& name) const { return testing_support::readFile(out() / name); }
  // The query files of the folder, by name.
  std::vector<std::string> queryFiles() const {
    std::vector<std::string> names;
    if (!fs::is_directory(out())) return names;
    for (const auto& entry : fs::directory_iterator(out())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".qlx-plan") == std::string::npos && name.rfind(".qlx", 0) != 0 &&
          name.find("-query") != std::string::npos)
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every line of the recorded messages, indentation removed, empty lines left out.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const std::string& m : logger.messages) {
      std::size_t start = 0;
      while (start <= m.size()) {
        std::size_t end = m.find('\n', start);
        if (end == std::string::npos) end = m.size();
        std::size_t first = m.find_first_not_of(' ', start);
        if (first != std::string::npos && first < end) out.push_back(m.substr(first, end - first));
        start = end + 1;
      }
    }
    return out;
  }
  // The recorded lines that begin with the prefix.
  std::vector<std::string> messages(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& m : lines())
      if (m.rfind(prefix, 0) == 0) found.push_back(m);
    return found;
  }
  // The line after each line equal to `text`.
  std::vector<std::string> linesAfter(const std::string& text) const {
    std::vector<std::string> all = lines();
    std::vector<std::string> found;
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
      if (all[i] == text) found.push_back(all[i + 1]);
    return found;
  }

  testing_support::TemporaryFolder folder;

 private:
  testing_support::ScopedEnvironment home_;

 public:
  Resources resources;
  testing_support::RecordingLogger logger;
  testing_support::RecordingStdIO console;
};

}  // namespace quorlan::querydrivertest
