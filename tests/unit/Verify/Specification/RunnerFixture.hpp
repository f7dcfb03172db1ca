#pragma once

// Verification folders for runner tests, written through the folder's own writers: a network file
// for the test verifier, query files, plans and the cache index. Every query applies one network f
// of shape [1] -> [1] and rebuilds one scalar user variable x equal to the network's input.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Prelude/IO.hpp"
#include "Resource/Integrity.hpp"
#include "Verify/QueryFormat/VNNLib.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"
#include "Verify/Specification/Runner.hpp"
#include "Verify/Verifier/Test.hpp"

namespace quorlan::runnertest {

namespace fs = std::filesystem;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;

// f(x) = x on one element.
inline const char* const identityNetwork = "input 1\noutput 1\ndense 1\n 1 0\n";
inline const char* const declareF = "(declare-network f\n  (declare-input f_X Real [1])\n  (declare-output f_Y Real [1]))\n";
// Satisfied by f_X[0] = -2 alone.
inline const char* const satisfiable = "(assert (<= f_X[0] -1.5))";
inline const char* const unsatisfiable = "(assert (>= f_X[0] 1.0))\n(assert (<= f_X[0] 0.0))";

inline const std::string green = "\x1B[92m\xF0\x9F\x97\xB8\x1B[m";
inline const std::string red = "\x1B[91m\xE2\x9C\x97\x1B[m";
inline const std::string yellow = "\x1B[93m?\x1B[m";

using Expr = BooleanExpr<QuerySet<QueryMetaData>>;

inline Expr querySet(bool negated, std::vector<QueryMetaData> queries) {
    return Query(QuerySet<QueryMetaData>{negated, disjunctAllOf(std::move(queries))});
}

class RunnerFixture : public ::testing::Test {
protected:
    RunnerFixture() {
        fs::create_directories(folder);
        testing_support::writeFile(tmp / "spec.qlx", "@property p : Bool;\n");
        testing_support::writeFile(networkPath, identityNetwork);
        settings.verifierExtraArgs = {"--log", logPath.string()};
    }

    static PropertyAddress address(const std::string& name, std::vector<std::int64_t> indices = {}) {
        return PropertyAddress{0, name, std::move(indices)};
    }

    MetaNetworkEntry networkEntry(const std::string& name, const fs::path& path) const {
        NetworkType type;
        type.inputTensor.dimensions = {1};
        type.outputTensor.dimensions = {1};
        return MetaNetworkEntry{name, NetworkContextInfo{path.string(), type}};
    }

    // Writes query `number` of the address with the assertions, applying the networks.
    QueryMetaData query(const PropertyAddress& at, std::int64_t number, const std::string& assertions,
                        MetaNetwork metaNetwork = {}) {
        if (metaNetwork.empty()) metaNetwork = {networkEntry("f", networkPath)};
        QueryMetaData meta;
        meta.queryAddress = {at, number};
        meta.metaNetwork = std::move(metaNetwork);
        // Levels: 0 is the user's x, 1 and 2 the network's input and output elements.
        meta.variableStore.queryVariableMapping = {{"f_X[0]", NetworkIOElementVariable(Lv(1))},
                                                  {"f_Y[0]", NetworkIOElementVariable(Lv(2))}};
        meta.variableStore.quorlanVariableCtx = {"f₀[output]", "f₀[input]", "x"};
        meta.variableStore.userVariables = {UserVariable(Lv(0))};
        meta.variableCompilationTrace.reconstructionSteps = {
            SolveEquality{TensorVariable(Lv(0)), {}, TensorLinearExpr{{{TensorVariable(Lv(1)), mpq_class(1)}}, syntax::ZeroDimTensor(mpq_class(0))}}};
        writeVerificationQuery(logger, vnnlibQueryFormat(), folder, {meta, std::string(declareF) + assertions});
        return meta;
    }

    // The plan of one position, which becomes a leaf of property `name` in the index.
    void position(const std::string& name, const PropertyAddress& at, const PlanStructure& structure) {
        writePropertyVerificationPlan(console, logger, folder, at, PropertyVerificationPlan{structure});
        auto leaf = singleProperty<EmptyPayload>(at, EmptyPayload{});
        for (auto& [existing, property] : properties) {
            if (existing != name) continue;
            if (auto* single = std::get_if<SingleProperty<EmptyPayload>>(&property.value)) {
                property = multiProperty<EmptyPayload>({MultiProperty<EmptyPayload>{*single}});
            }
            std::get<MultiPropertyEntries<EmptyPayload>>(property.value).entries.push_back(leaf);
            return;
        }
        properties.emplace_back(name, leaf);
    }
    void position(const std::string& name, const PropertyAddress& at, const Expr& expr) {
        position(name, at, PlanStructure::nonTrivial(expr));
    }

    void writeIndex() {
        Resources resources;
        resources.specification = (tmp / "spec.qlx").string();
        resources.networks = {{"f", networkPath.string()}};
        SpecificationCacheIndex index{generateResourcesIntegrityInfo(console, resources), properties};
        writeSpecificationCache(console, folder, index);
    }

    // Per-query options of the test verifier, keyed by query file name.
    void script(const std::string& lines) {
        testing_support::writeFile(scriptPath, lines);
        settings.verifierExtraArgs.insert(settings.verifierExtraArgs.end(), {"--script", scriptPath.string()});
    }

    // Writes the index, then runs the runner; the exit code it asks for, or 0.
    int run() {
        writeIndex();
        console.out.clear();
        console.err.clear();
        try {
            verifySpecification(console, logger, settings, folder);
        } catch (const platform::ExitRequest& request) {
            return request.code;
        }
        return 0;
    }

    std::string result(const PropertyAddress& at) const { return testing_support::readFile(propertyResultFileName(folder, at)); }

    // The verifier's runs, one logged line each.
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TemporaryFolder tmp;
    fs::path folder = tmp / "cache";
    fs::path home = tmp / "home";
    fs::path networkPath = tmp / "net.tnet";
    fs::path logPath = tmp / "runs.log";
    fs::path scriptPath = tmp / "script.txt";
    ScopedEnvironment quorlanPath{"QUORLAN_PATH", home.string()};
    RecordingStdIO console;
    RecordingLogger logger{LoggingLevel::NoDetail};
    VerifierSettings settings{testVerifier, QUORLAN_TEST_VERIFIER, {}, false};
    NamedProperties<EmptyPayload> properties;
};

}  // namespace quorlan::runnertest
