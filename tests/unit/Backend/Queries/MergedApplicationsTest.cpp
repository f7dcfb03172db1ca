// Applications of one network that a query proves equal are merged into one, whatever form the
// equality's constant was computed in: robustness over a perturbation (`f (centre + q)`), where the
// constant of the inputs' difference is `centre - centre` computed element by element, compiles to
// the same queries as the form over `x`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Backend/Queries/QlxRoad.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan::querydrivertest {
namespace {

using testing::HasSubstr;

// The number of network applications in each query's meta-network, and the query variable names of
// each query, in query order over every plan named.
struct Compiled {
    std::vector<std::size_t> applications;
    std::vector<std::vector<std::string>> variables;
};

Compiled compiled(QlxRoad& road, const std::vector<PropertyAddress>& addresses) {
    Compiled out;
    for (const PropertyAddress& address : addresses) {
        const PropertyVerificationPlan plan = readPropertyVerificationPlan(road.console, road.out(), address);
        forQueryInProperty(plan.queryMetaData, [&](const QueryMetaData& q) {
            out.applications.push_back(q.metaNetwork.size());
            out.variables.push_back(getQueryVariables(q.variableStore));
        });
    }
    return out;
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two images of two pixels and their labels.
void addDataset(QlxRoad& road) {
    const std::vector<double> images{0.5, 0.25, 0.75, 1.0};
    const std::vector<std::int64_t> labels{1, 0};
    writeBytes(road.folder.path() / "images.idx", platform::encodeIdx(platform::IdxElementType::Float64, {2, 2}, images));
    writeBytes(road.folder.path() / "labels.idx", platform::encodeIdx(platform::IdxElementType::UnsignedByte, {2}, labels));
    road.resources.datasets["images"] = (road.folder.path() / "images.idx").string();
    road.resources.datasets["labels"] = (road.folder.path() / "labels.idx").string();
}

const std::string header = R"(@network
g : Tensor Rat [2] -> Tensor Rat [2]

centre : Tensor Rat [2]
centre = [0.5, 0.25]

small : Tensor Rat [2] -> Bool
small q = forall i . -0.1 <= q ! i <= 0.1

@dataset
images : Vector (Tensor Rat [2]) 2

@dataset
labels : Vector (Index 2) 2

)";

struct MergeCase {
    const char* name;
    std::string property;  // of type `Bool`, or `Vector Bool 2` when `vector` is set
    bool vector;
    // The applications left in each query; one means a Marabou query of one input block.
    std::vector<std::size_t> applications;
};

TEST(MergedApplications, ApplicationsLeftPerQuery) {
    const std::vector<MergeCase> cases{
        {"g (centre + q) twice", "forall q . small q => g (centre + q) ! 0 > g (centre + q) ! 1", false, {1}},
        {"shared by let", "forall q . small q => (let y = g (centre + q) in y ! 0 > y ! 1)", false, {1}},
        {"over a dataset",
         "foreach k . forall pert . small pert => (forall c . c != labels ! k => g (images ! k + pert) ! (labels ! k) > g (images ! k + pert) ! c)",
         true, {1, 1}},
        {"g x twice", "forall x . small x => g x ! 0 > g x ! 1", false, {1}},
        {"g x and g (x + 0)", "forall x . small x => g x ! 0 > g (x + [0, 0]) ! 1", false, {1}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QlxRoad road;
        road.network("g");
        addDataset(road);
        const std::string type = c.vector ? "Vector Bool 2" : "Bool";
        try {
            road.compile(header + "@property\np : " + type + "\np = " + c.property + "\n");
        } catch (const CompileError& e) {
            ADD_FAILURE() << printedError(e);
            continue;
        }
        std::vector<PropertyAddress> addresses;
        if (c.vector) addresses = {PropertyAddress{0, "p", {0}}, PropertyAddress{0, "p", {1}}};
        else addresses = {PropertyAddress{0, "p", {}}};
        const Compiled out = compiled(road, addresses);
        EXPECT_EQ(out.applications, c.applications);
        // One block of two inputs and two outputs.
        for (const auto& names : out.variables) EXPECT_EQ(names, (std::vector<std::string>{"x0", "x1", "y0", "y1"}));
    }
}

TEST(MergedApplications, InputsThatDifferAreNotMerged) {
    const std::string spec =
        header + "@property\np : Bool\np = forall q . small q => g (centre + q) ! 0 > g (centre - q) ! 1\n";
    {
        SCOPED_TRACE("Marabou reads one application");
        QlxRoad road;
        road.network("g");
        addDataset(road);
        std::optional<CompileError> e = road.failure(spec);
        ASSERT_TRUE(e);
        EXPECT_NE(e->as<errors::UnsupportedMultipleNetworkApplications>(), nullptr);
        EXPECT_THAT(printedError(*e), HasSubstr("network applications:\n  g [0.5, 0.25] - q\n  g [0.5, 0.25] + q\n"));
    }
    {
        SCOPED_TRACE("VNNLib keeps both");
        QlxRoad road;
        road.network("g");
        addDataset(road);
        road.compile(spec, QueryFormatID::VNNLibQueries);
        EXPECT_EQ(compiled(road, {PropertyAddress{0, "p", {}}}).applications, (std::vector<std::size_t>{2}));
    }
}

// The small robustness example (3 classes, 2x2 images), over `x` close to the image and over a
// perturbation of the image: per query one application, and the same query files.
TEST(MergedApplications, PerturbationFormOfTheSmallRobustnessExample) {
    const std::string common = R"(type Image = Tensor Rat [2, 2]

type Label = Index 3

@network
classifier : Image -> Tensor Rat [3]

@dataset
images : Vector Image 2

@dataset
labels : Vector Label 2

advises : Image -> Label -> Bool
advises x l = forall c . c != l => classifier x ! l > classifier x ! c

@property
robust : Vector Bool 2
)";
    const std::string xForm = common + R"(robust = foreach k . forall x .
  (forall i j . -0.1 <= x ! i ! j - images ! k ! i ! j <= 0.1) => advises x (labels ! k)
)";
    const std::string perturbationForm = common + R"(robust = foreach k . forall pert .
  (forall i j . -0.1 <= pert ! i ! j <= 0.1) => advises (images ! k + pert) (labels ! k)
)";
    auto compileForm = [](QlxRoad& road, const std::string& spec) {
        road.network("classifier");
        const std::vector<double> images{0.5, 0.25, 0.75, 1, 0, 0.5, 0.5, 0.25};
        const std::vector<std::int64_t> labels{2, 0};
        writeBytes(road.folder.path() / "images.idx", platform::encodeIdx(platform::IdxElementType::Float64, {2, 2, 2}, images));
        writeBytes(road.folder.path() / "labels.idx", platform::encodeIdx(platform::IdxElementType::UnsignedByte, {2}, labels));
        road.resources.datasets["images"] = (road.folder.path() / "images.idx").string();
        road.resources.datasets["labels"] = (road.folder.path() / "labels.idx").string();
        road.compile(spec);
    };
    QlxRoad x, pert;
    compileForm(x, xForm);
    compileForm(pert, perturbationForm);
    const std::vector<PropertyAddress> addresses{PropertyAddress{0, "robust", {0}}, PropertyAddress{0, "robust", {1}}};
    EXPECT_EQ(compiled(pert, addresses).applications, (std::vector<std::size_t>{1, 1, 1, 1}));
    const std::vector<std::string> files = x.queryFiles();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(pert.queryFiles(), files);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(pert.file(f), x.file(f));
    }
    EXPECT_THAT(pert.file("robust!0-query1.txt"), HasSubstr("x0 <= 0.6\nx0 >= 0.4\n"));
}

}  // namespace
}  // namespace quorlan::querydrivertest
