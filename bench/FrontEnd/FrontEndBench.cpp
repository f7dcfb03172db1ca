// The check mode's front end on a realistic specification (bench/data/driving-stack.qlx).
//
// Whole runs of the real executable, in real time:
//   FrontEndColdRun   a fresh library store and no object file: the standard library is installed
//                     and checked, the specification checked, and both object files written.
//   FrontEndWarmRun   both object files reused.
//   FrontEndStartRun  `quorlan --version`: starting and ending the process, which a warm run
//                     cannot do without.
// Each repetition is one run, so the reported median is the median run. The budget is a median
// under 100 ms cold and under 20 ms warm, single-threaded, on a Release build.
//
// In process, for finding where a whole run spends its time: the same cold and warm runs without
// starting a process (FrontEndColdInProcess, FrontEndWarmInProcess), and each phase:
//   FrontEndParseAndElaborate, FrontEndScopeCheck, FrontEndImportsContext, FrontEndTypeCheck,
//   FrontEndCheckLibrary (the standard library's text from parsing to its checked program),
//   FrontEndEncodeObjectFile, FrontEndDecodeObjectFile (the specification's checked program).
//
// A run that fails (a non-zero exit, an object file missing after a cold run or rewritten by a
// warm one, a phase that throws) reports an error, so the smoke run fails in ctest.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/ObjectFile.hpp"
#include "Compile/Scope.hpp"
#include "Libraries/StandardLibrary.hpp"
#include "Platform/Binary.hpp"
#include "Platform/Process.hpp"
#include "Platform/Stack.hpp"
#include "Support/Run.hpp"
#include "Syntax/Parse/Elaborate.hpp"
#include "Syntax/Parse/Parser.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan::bench::frontendbench {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;

const fs::path specificationSource = fs::path(QUORLAN_SOURCE_DIR) / "bench" / "data" / "driving-stack.qlx";

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A working folder holding a copy of the specification, with a library store of its own.
class Workspace {
public:
    Workspace() : home_("QUORLAN_PATH", (folder_ / "home").string()) {
        fs::copy_file(specificationSource, specification());
    }

    fs::path specification() const { return folder_ / "driving-stack.qlx"; }
    fs::path objectFile() const { return folder_ / "driving-stack.qlxo"; }
    fs::path libraryObjectFile() const { return folder_ / "home" / "libraries" / "std" / "std.qlxo"; }

    // Back to the state before the first run: no library store, no object file.
    void reset() const {
        fs::remove_all(folder_ / "home");
        fs::remove(objectFile());
    }

    // One `check` of the specification; the failure text, or nothing on success.
    std::optional<std::string> check() const {
        platform::ProcessResult result = platform::runProcess(QUORLAN_EXECUTABLE, {"check", "-s", specification().string()});
        if (result.exitCode.success()) return std::nullopt;
        return "check failed with " + platform::show(result.exitCode) + ": " + result.standardError;
    }

private:
    TemporaryFolder folder_;
    ScopedEnvironment home_;
};

void FrontEndColdRun(benchmark::State& state) {
    Workspace workspace;
    for (auto _ : state) {
        state.PauseTiming();
        workspace.reset();
        state.ResumeTiming();
        if (auto failure = workspace.check()) {
            state.SkipWithError(failure->c_str());
            return;
        }
    }
    if (!fs::exists(workspace.objectFile()) || !fs::exists(workspace.libraryObjectFile())) {
        state.SkipWithError("a cold run did not write both object files");
    }
}

void FrontEndWarmRun(benchmark::State& state) {
    Workspace workspace;
    if (auto failure = workspace.check()) {
        state.SkipWithError(failure->c_str());
        return;
    }
    const auto written = fs::last_write_time(workspace.objectFile());
    const auto libraryWritten = fs::last_write_time(workspace.libraryObjectFile());
    for (auto _ : state) {
        if (auto failure = workspace.check()) {
            state.SkipWithError(failure->c_str());
            return;
        }
    }
    if (fs::last_write_time(workspace.objectFile()) != written ||
        fs::last_write_time(workspace.libraryObjectFile()) != libraryWritten) {
        state.SkipWithError("a warm run rewrote an object file");
    }
}

void FrontEndStartRun(benchmark::State& state) {
    for (auto _ : state) {
        platform::ProcessResult result = platform::runProcess(QUORLAN_EXECUTABLE, {"--version"});
        if (!result.exitCode.success() || result.standardOutput.empty()) {
            state.SkipWithError(("--version failed: " + result.standardError).c_str());
            return;
        }
    }
}

// The same two runs of the front end inside this process, without starting the executable: what
// a run costs beyond starting and ending a process.
void runFrontEnd(benchmark::State& state, const Workspace& workspace) {
    platform::runWithLargeStack([&] {
        RecordingStdIO console;
        RecordingLogger logger(LoggingLevel::NoDetail);
        FrontEndResult result = typeCheckUserProg(FrontEnd{console, logger, standardTypeChecking()}, workspace.specification());
        benchmark::DoNotOptimize(result);
        if (!console.err.empty()) state.SkipWithError(console.err.c_str());
    });
}

void FrontEndColdInProcess(benchmark::State& state) {
    Workspace workspace;
    try {
        for (auto _ : state) {
            state.PauseTiming();
            workspace.reset();
            state.ResumeTiming();
            runFrontEnd(state, workspace);
        }
    } catch (const CompileError&) {
        state.SkipWithError("the benchmark specification does not check");
    }
}

void FrontEndWarmInProcess(benchmark::State& state) {
    Workspace workspace;
    try {
        runFrontEnd(state, workspace);
        const auto written = fs::last_write_time(workspace.objectFile());
        for (auto _ : state) runFrontEnd(state, workspace);
        if (fs::last_write_time(workspace.objectFile()) != written) state.SkipWithError("a warm run rewrote an object file");
    } catch (const CompileError&) {
        state.SkipWithError("the benchmark specification does not check");
    }
}

// ---- phases, in process ---------------------------------------------------------------------

// What the phases start from, built once: the specification's text and its results after each
// phase, and the standard library's checked program.
struct Stages {
    std::string text;
    const syntax::Origin* origin = nullptr;
    NamedProg elaborated;
    Imports imports;
    CoreProg scoped;
    FreeCtx<Builtin> importsCtx;
    TypedProg checked;
};

template <class T>
T orFail(syntax::ParseResult<T> result) {
    if (result.index() == 1) throw std::runtime_error("the benchmark specification does not parse");
    return std::move(std::get<0>(result));
}

NamedProg parseAndElaborate(const syntax::Origin& origin, const std::string& text) {
    syntax::RawProg raw = orFail(syntax::readAndParseProg(origin, text));
    return orFail(syntax::traverseDecls([&](const syntax::RawDecl& decl) { return syntax::elaborateDecl(origin, decl); },
                                        raw));
}

const Stages& stages() {
    static const Stages built = platform::runWithLargeStack([] {
        TemporaryFolder folder;
        ScopedEnvironment home("QUORLAN_PATH", (folder / "home").string());
        RecordingStdIO console;
        RecordingLogger logger(LoggingLevel::NoDetail);
        FrontEnd frontEnd{console, logger, standardTypeChecking()};
        Stages s;
        s.text = readWhole(specificationSource);
        s.origin = syntax::mkOrigin({syntax::User{}}, "driving-stack.qlx");
        s.elaborated = parseAndElaborate(*s.origin, s.text);
        s.imports.push_back(loadLibrary(frontEnd, standardLibrary()));
        s.scoped = scopeCheck(logger, s.imports, s.elaborated);
        s.importsCtx = mkImportsDeclCtx(logger, s.imports);
        s.checked = frontEnd.checking.typeCheckProg(logger, syntax::User{}, s.importsCtx, CoreProg(s.scoped));
        return s;
    });
    return built;
}

// Runs `phase()` once per iteration on the large stack the checker needs; a failure is reported
// as the benchmark's error.
template <class Phase>
void timePhase(benchmark::State& state, Phase&& phase) {
    try {
        stages();
        for (auto _ : state) {
            platform::runWithLargeStack([&] {
                auto result = phase();
                benchmark::DoNotOptimize(result);
            });
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    } catch (const CompileError&) {
        state.SkipWithError("the benchmark specification does not check");
    }
}

void FrontEndParseAndElaborate(benchmark::State& state) {
    timePhase(state, [] { return parseAndElaborate(*stages().origin, stages().text); });
}

void FrontEndScopeCheck(benchmark::State& state) {
    timePhase(state, [] {
        RecordingLogger logger(LoggingLevel::NoDetail);
        return scopeCheck(logger, stages().imports, stages().elaborated);
    });
}

void FrontEndImportsContext(benchmark::State& state) {
    timePhase(state, [] {
        RecordingLogger logger(LoggingLevel::NoDetail);
        return mkImportsDeclCtx(logger, stages().imports);
    });
}

void FrontEndTypeCheck(benchmark::State& state) {
    timePhase(state, [] {
        RecordingLogger logger(LoggingLevel::NoDetail);
        return standardTypeChecking().typeCheckProg(logger, syntax::User{}, stages().importsCtx, CoreProg(stages().scoped));
    });
}

void FrontEndCheckLibrary(benchmark::State& state) {
    const std::string libraryText = standardLibrary().libraryContent;
    timePhase(state, [&] {
        RecordingLogger logger(LoggingLevel::NoDetail);
        auto origin = syntax::mkOrigin({syntax::StdLib{}}, "std.qlx");
        CoreProg scoped = scopeCheck(logger, Imports{}, parseAndElaborate(*origin, libraryText));
        return standardTypeChecking().typeCheckProg(logger, syntax::StdLib{}, FreeCtx<Builtin>(), std::move(scoped));
    });
}

void FrontEndEncodeObjectFile(benchmark::State& state) {
    std::size_t bytes = 0;
    timePhase(state, [&] {
        platform::ByteWriter writer;
        encodeObjectFileContents(writer, ObjectFileContents{0, stages().checked});
        bytes = writer.bytes().size();
        return bytes;
    });
    state.counters["bytes"] = static_cast<double>(bytes);
}

void FrontEndDecodeObjectFile(benchmark::State& state) {
    platform::ByteWriter writer;
    try {
        encodeObjectFileContents(writer, ObjectFileContents{0, stages().checked});
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    timePhase(state, [&] {
        platform::ByteReader reader(std::span<const std::uint8_t>(writer.bytes()));
        return decodeObjectFileContents(reader).typeResult.size();
    });
    state.counters["bytes"] = static_cast<double>(writer.bytes().size());
}

// Whole runs are timed one run per repetition, so that the median is that of single runs; a smoke
// run makes each run once. Process start on a shared machine varies a lot, hence 21 repetitions.
const bool registered = onStart([](bool smoke) {
    for (auto [name, run] : {std::pair{"FrontEndColdRun", &FrontEndColdRun}, std::pair{"FrontEndWarmRun", &FrontEndWarmRun},
                             std::pair{"FrontEndStartRun", &FrontEndStartRun}}) {
        auto* b = benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        if (!smoke) b->Repetitions(21)->ReportAggregatesOnly(true);
    }
    using Phase = void (*)(benchmark::State&);
    const std::pair<const char*, Phase> phases[] = {
        {"FrontEndColdInProcess", &FrontEndColdInProcess},
        {"FrontEndWarmInProcess", &FrontEndWarmInProcess},
        {"FrontEndParseAndElaborate", &FrontEndParseAndElaborate},
        {"FrontEndScopeCheck", &FrontEndScopeCheck},
        {"FrontEndImportsContext", &FrontEndImportsContext},
        {"FrontEndTypeCheck", &FrontEndTypeCheck},
        {"FrontEndCheckLibrary", &FrontEndCheckLibrary},
        {"FrontEndEncodeObjectFile", &FrontEndEncodeObjectFile},
        {"FrontEndDecodeObjectFile", &FrontEndDecodeObjectFile},
    };
    for (const auto& [name, phase] : phases) {
        // Real time: each phase runs on the large-stack thread, whose processor time the
        // library does not count.
        auto* b = benchmark::RegisterBenchmark(name, phase)->Unit(benchmark::kMillisecond)->UseRealTime();
        if (smoke) b->Iterations(1);
    }
});

}  // namespace
}  // namespace quorlan::bench::frontendbench
