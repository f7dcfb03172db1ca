// Expansion of specifications as users write them: each text goes through the front end with the
// standard type checker under a fresh library store, the standard library is put in front, and the
// resources are IDX files written for the test.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Error.hpp"
#include "Compile/ExpandResources/ExpandResources.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Type/Standard/Check.hpp"
#include "Compile/Type/Standard/InstanceTable.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Hash.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Resource/Integrity.hpp"
#include "TypeCheck/FrontEnd.hpp"

namespace quorlan::resintegrationtest {
namespace {

namespace fs = std::filesystem;
using platform::IdxElementType;
using SV = Value<Builtin>;
using E = Expr<Builtin>;

// The front end's checking entries backed by the standard type checker.
StandardTypeChecking standardChecking() {
  // The two entries are given by position: the first checks a whole module against the core
  // program of its imports, the second a single expression. Both pass the same standard instance
  // table, so modules and lone expressions resolve builtins alike.
  return StandardTypeChecking{
      [](Logger& logger, const syntax::Module& module, const FreeCtx<Builtin>& importsCtx, const CoreProg& program) {
        return typecheck::typeCheckProg<Builtin>(logger, module, typecheck::standardBuiltinInstances(), importsCtx,
                                                 program);
      },
      [](Logger& logger, const FreeCtx<Builtin>& ctx, const E& expr) {
        return typecheck::typeCheckSolitaryExpr<Builtin>(logger, typecheck::standardBuiltinInstances(), ctx, expr);
      }};
}

// MissingParameterIsExplained compares this text word for word; elsewhere it just explains a
// failed assertion.
std::string printed(const CompileError& error) { return platform::layoutAsText(pretty(details(error))); }

// The robustness example of the language guide, with a dataset of labels beside the images.
const std::string robustness = R"(@network
classifier : Tensor Rat [784] -> Tensor Rat [10]

@parameter(infer=True)
n : Nat

@dataset
images : Vector (Tensor Rat [784]) n

@dataset
labels : Vector (Index 10) n

@parameter
epsilon : Rat

@postulate
axiom : Bool

type Image = Tensor Rat [784]

record Box = { lower : Rat, upper : Rat }

inBox : Box -> Rat -> Bool
inBox b v = b.lower <= v <= b.upper

closeTo : Image -> Image -> Bool
closeTo x y = forall i . - epsilon <= x ! i - y ! i <= epsilon

@property
robust : Vector Bool n
robust = foreach k . forall x .
  closeTo x (images ! k) and inBox {lower = 0, upper = 1} (x ! 0) =>
    classifier x ! 0 >= classifier x ! 1
)";

// Image pixel (row, column) of the fixture: exact in float32.
double pixel(std::int64_t row, std::int64_t column) { return static_cast<double>((row * 784 + column) % 9) / 8; }

// Tests change the resource maps and then expand. SetUp may be called again in the middle of a
// test to restore those maps, but it leaves the logger, the recorded output and the specification
// path as they are.
class ExpandResourcesIntegrationTest : public ::testing::Test {
 protected:
  // The folder member is declared before home_, so it already exists when the path is built here.
  // Pointing the variable inside the temporary folder gives each test its own library store.
  ExpandResourcesIntegrationTest() : home_("QUORLAN_PATH", (folder / "home").string()) {}

  // The robustness example's resources, and nothing else.
  void SetUp() override {
    // Clearing first makes a second call a true reset: an entry that a test added, such as a value
    // for n, would otherwise survive into the next expansion.
    resources.networks.clear();
    resources.datasets.clear();
    resources.parameters.clear();
    std::vector<double> pixels;
    // Values are laid out row by row, as the dimensions {5, 784} require: 5 * 784 = 3920 of them.
    // The leading 5 is the size that later becomes n.
    for (std::int64_t row = 0; row < 5; ++row)
      for (std::int64_t column = 0; column < 784; ++column) pixels.push_back(pixel(row, column));
    // Two bytes are enough for a network, since the tests compare just its path, its declared type
    // and the hash of its contents.
    resources.networks["classifier"] = file("net.onnx", {0xde, 0xad});
    resources.datasets["images"] = file("images.idx", platform::encodeIdx(IdxElementType::Float32, {5, 784}, pixels));
    resources.datasets["labels"] = labels(5);
    resources.parameters["epsilon"] = "0.1";
  }

  // The stream is a temporary, so it is flushed and closed at the end of its statement; the file
  // is complete before the path is returned. A file of the same name is overwritten.
  std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Labels 3, 1, 4, 1, 5, 9, ... as unsigned bytes.
  std::string labels(std::int64_t count) {
    // There are eight digits, so count must lie between 0 and 8; a larger one would move the end
    // iterator past the vector. The count is part of the file name, so labels(5) and labels(6) are
    // separate files.
    const std::vector<std::int64_t> digits{3, 1, 4, 1, 5, 9, 2, 6};
    return file("labels" + std::to_string(count) + ".idx",
                platform::encodeIdx(IdxElementType::UnsignedByte, {count},
                                    std::vector<std::int64_t>(digits.begin(), digits.begin() + count)));
  }

  // The specification checked by the front end, the standard library in front; nothing (with the
  // error printed as a test failure) when it does not check.
  std::optional<CoreProg> typed(const std::string& text) {
    // Expansion lists and hashes the file at this path, so a test has to call this before it
    // expands. A second call overwrites the file, and the path then stands for the newer text.
    resources.specification = (folder / "spec.qlx").string();
    testing_support::writeFile(resources.specification, text);
    // Checking gets its own logger and console, so that what it prints cannot mix with the
    // messages, warnings and errors that the tests inspect after expansion.
    testing_support::RecordingLogger quiet(LoggingLevel::NoDetail);
    testing_support::RecordingStdIO console;
    try {
      FrontEndResult result = typeCheckUserProg(FrontEnd{console, quiet, checking}, resources.specification);
      // The expansion takes one flat program, so the imported declarations are merged with the
      // user's, and they come first.
      return mergeImports(result.imports, result.program);
    } catch (const CompileError& e) {
      // ADD_FAILURE records the failure without leaving the function. The caller stops the test by
      // asserting on the empty result.
      ADD_FAILURE() << "the specification does not check:\n" << printed(e);
      return std::nullopt;
    }
  }

  // Each call adds to the same logger and output, so a test that expands twice must clear whatever
  // it wants to check for the second run alone.
  ExpandedResources expand(const CoreProg& program) { return expandResources(logger, io, resources, program); }
  // Returns the compile error as a value. Only CompileError is caught here, so the exit request
  // for an unreadable file needs its own try block in the test. Success counts as a test failure
  // and gives nothing.
  std::optional<CompileError> failure(const CoreProg& program) {
    try {
      expand(program);
    } catch (const CompileError& e) {
      return e;
    }
    ADD_FAILURE() << "expansion succeeded";
    return std::nullopt;
  }

  // The value a resource is defined as in the declaration context.
  static std::optional<SV> valueOf(const ExpandedResources& out, const std::string& name) {
    // The name is looked up in the user's module. The result is empty both when there is no entry
    // and when the entry is not a function definition.
    const DeclCtxEntry<Builtin>* entry = out.declarationContext.find(syntax::userIdentifier(name));
    if (!entry) return std::nullopt;
    // An entry holds the definition twice: decl as an expression and evaluated as a value. This
    // takes the value; the tests compare the two through quote.
    const auto* f = std::get_if<syntax::DefFunction<SV>>(&entry->evaluated);
    if (!f) return std::nullopt;
    return f->body;
  }

  // Declared first, so it is built before the members that need its path and destroyed after them.
  testing_support::TemporaryFolder folder;
  StandardTypeChecking checking = standardChecking();
  Resources resources;
  testing_support::RecordingStdIO io;
  // Full detail is needed because the inference message is not issued at the lower levels.
  testing_support::RecordingLogger logger{LoggingLevel::MaxDetail};

 private:
  testing_support::ScopedEnvironment home_;
};

// Keeps the program order but drops the module path, so a library declaration and a user
// declaration of one name look the same in the result.
std::vector<std::string> names(const CoreProg& program) {
  std::vector<std::string> out;
  for (const auto& d : program) out.push_back(syntax::identifierOf(d).name);
  return out;
}

// The result points into the given program and is valid only as long as that program is. The whole
// identifier is compared, so a library declaration with the same name is passed over.
const syntax::GenericDecl<E>* declNamed(const CoreProg& program, const std::string& name) {
  for (const auto& d : program)
    if (syntax::identifierOf(d) == syntax::userIdentifier(name)) return &d;
  return nullptr;
}

TEST_F(ExpandResourcesIntegrationTest, TheRobustnessExample) {
  std::optional<CoreProg> program = typed(robustness);
  ASSERT_TRUE(program);
  ExpandedResources out = expand(*program);

  // Kept: the standard library, then the user's declarations that are not resources, in order.
  std::vector<std::string> expectedKept;
  // The empty user identifier is built just for its module path. Declarations with another path
  // come from the library, and their names are taken from the checked program, so the test need
  // not change when the library does.
  for (const auto& d : *program)
    if (syntax::identifierOf(d).modulePath != syntax::userIdentifier("").modulePath)
      expectedKept.push_back(syntax::identifierOf(d).name);
  // Without any library declarations the comparison below could not show that they are kept and
  // come first.
  ASSERT_FALSE(expectedKept.empty());
  // Five declarations are taken out: classifier, n, images, labels and epsilon. The postulate
  // axiom has an annotation too but is no resource, so it stays.
  for (const char* name : {"axiom", "Image", "Box", "inBox", "closeTo", "robust"}) expectedKept.push_back(name);
  EXPECT_EQ(names(out.program), expectedKept);

  ASSERT_EQ(out.networkContext.size(), 1u);
  // The context is keyed by the bare name. The tensor sizes are read from the declared type, so
  // Tensor Rat [784] -> Tensor Rat [10] gives {784} and {10}.
  EXPECT_EQ(out.networkContext.at("classifier"),
            (NetworkContextInfo{resources.networks["classifier"],
                                NetworkType{{NetworkBaseType::NetworkRatType, {784}},
                                            {NetworkBaseType::NetworkRatType, {10}}}}));

  std::optional<SV> images = valueOf(out, "images");
  ASSERT_TRUE(images);
  auto rows = matchIVecLiteral(*images);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->vecLitElements.size(), 5u);
  // The first and last rows start at different points of the pattern: pixel(0, 0) is 0, while
  // pixel(4, 0) is (4 * 784) % 9 / 8 = 4 / 8. Reading a row from the wrong offset would therefore
  // show.
  for (std::int64_t row : {0, 4}) {
    auto tensor = matchIRatTensor(rows->vecLitElements[static_cast<std::size_t>(row)]);
    ASSERT_TRUE(tensor);
    EXPECT_EQ(tensor->shape(), (syntax::TensorShape{784}));
    std::vector<mpq_class> expected;
    // A double converts to a rational without rounding, so 4 / 8 becomes exactly 1/2 and the rows
    // can be compared for equality.
    for (std::int64_t column = 0; column < 784; ++column) expected.emplace_back(pixel(row, column));
    EXPECT_EQ(syntax::toVector(*tensor), expected) << "row " << row;
  }

  std::optional<SV> labelsValue = valueOf(out, "labels");
  ASSERT_TRUE(labelsValue);
  auto labelVector = matchIVecLiteral(*labelsValue);
  ASSERT_TRUE(labelVector);
  // The optionals are kept, so an element that is not an index literal shows up as a mismatch in
  // the comparison instead of being dereferenced while empty.
  std::vector<std::optional<std::int64_t>> labelIndices;
  for (const SV& e : labelVector->vecLitElements) labelIndices.push_back(matchIIndexLiteral(e));
  EXPECT_EQ(labelIndices, (std::vector<std::optional<std::int64_t>>{3, 1, 4, 1, 5}));

  std::optional<SV> epsilon = valueOf(out, "epsilon");
  ASSERT_TRUE(epsilon);
  // The text "0.1" must become the exact fraction 1/10. Going through a double would give a nearby
  // binary fraction, and this comparison would fail.
  EXPECT_EQ(matchIRatLiteral(*epsilon), mpq_class(1, 10));

  // n is fixed by images, the first dataset sized by it, and carries that declaration's location.
  std::optional<SV> n = valueOf(out, "n");
  ASSERT_TRUE(n);
  EXPECT_EQ(matchINatLiteral(*n), 5);
  // Both lookups can be dereferenced: n was found in the context just above, and images is
  // declared in the checked text.
  EXPECT_EQ(syntax::provenanceOf(out.declarationContext.find(syntax::userIdentifier("n"))->decl),
            syntax::provenanceOf(*declNamed(*program, "images")));

  // Each definition as written is the read-back of its value.
  for (const char* name : {"images", "labels", "epsilon", "n"}) {
    const DeclCtxEntry<Builtin>* entry = out.declarationContext.find(syntax::userIdentifier(name));
    // Reading back starts at level 0 because a top-level definition stands under no binder.
    EXPECT_EQ(std::get<syntax::DefFunction<E>>(entry->decl).body, quote<Builtin>(noProvenance, Lv(0), *valueOf(out, name)))
        << name;
  }

  const ResourcesIntegrityInfo& integrity = out.integrityInfo;
  // Hashes the file again from disk, so the expected records do not depend on what the expansion
  // computed.
  auto record = [](const std::string& name, const std::string& path) {
    return ResourceIntegrityInfo{name, path, hashFileContents(path)};
  };
  EXPECT_EQ(integrity.specificationSummary, record(specificationResourceName, resources.specification));
  EXPECT_EQ(integrity.networkSummaries,
            (std::vector<ResourceIntegrityInfo>{record("classifier", resources.networks["classifier"])}));
  EXPECT_EQ(integrity.datasetSummaries,
            (std::vector<ResourceIntegrityInfo>{record("images", resources.datasets["images"]),
                                                record("labels", resources.datasets["labels"])}));
  // The inferred n is missing here because the record holds the values that were supplied, as
  // their original text.
  EXPECT_EQ(integrity.parameterSummaries, (std::map<std::string, std::string>{{"epsilon", "0.1"}}));

  EXPECT_TRUE(logger.warnings.empty());
  EXPECT_TRUE(io.err.empty()) << io.err;
}

// Runs one program at three levels of detail. The start message appears at all three, the resource
// listing from MidDetail on, and the inferred size at MaxDetail alone.
TEST_F(ExpandResourcesIntegrationTest, MessagesAtEachLevel) {
  std::optional<CoreProg> program = typed(robustness);
  ASSERT_TRUE(program);
  struct Case {
    LoggingLevel level;
    bool resourcesListed;
    bool inferenceShown;
  };
  for (const Case& c : {Case{LoggingLevel::MinDetail, false, false}, Case{LoggingLevel::MidDetail, true, false},
                        Case{LoggingLevel::MaxDetail, true, true}}) {
    // A new logger for each case keeps the counts apart.
    testing_support::RecordingLogger levelled(c.level);
    expandResources(levelled, io, resources, *program);
    SCOPED_TRACE(static_cast<int>(c.level));
    const std::vector<std::string> messages = levelled.trimmed();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Starting expansion of external resources");
    // The search runs over the raw messages and not the trimmed ones, because the leading spaces
    // are what the checks below measure.
    auto listing = std::find_if(levelled.messages.begin(), levelled.messages.end(), [](const std::string& m) {
      return m.find_first_not_of(' ') == m.find("Resources:\n");
    });
    EXPECT_EQ(listing != levelled.messages.end(), c.resourcesListed);
    if (listing != levelled.messages.end()) {
      // The resources stand two further in than the heading, each supplied file named.
      const std::string& text = *listing;
      // Only blanks stand before the heading, so the position of its R is the indentation. A
      // heading two spaces in gives an inner indentation of four.
      const std::string inner(text.find('R') + 2, ' ');
      EXPECT_NE(text.find("Resources:\n" + inner + "specification: " + resources.specification + "\n"),
                std::string::npos)
          << text;
      // Checks the start of the text after each line break. A break at the very end would fail
      // too, since the empty rest is not equal to the indentation.
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_EQ(text.substr(at + 1, inner.size()), inner) << text;
      for (const std::string& path : {resources.networks["classifier"], resources.datasets["images"],
                                      resources.datasets["labels"]})
        EXPECT_NE(text.find(path), std::string::npos) << text;
    }
    // The message writes the parameter with its module, so the expected text is 'User.n' and not
    // n.
    EXPECT_EQ(levelled.count("Inferred 'User.n' as '5'"), c.inferenceShown ? 1u : 0u);
    EXPECT_EQ(levelled.count("No networks found in program"), 0u);
  }
}

TEST_F(ExpandResourcesIntegrationTest, InferredSizesAndUnusedResources) {
  std::optional<CoreProg> program = typed(robustness);
  ASSERT_TRUE(program);

  // The network file does not exist: nothing may be hashed before the failure.
  resources.networks["classifier"] = (folder / "missing.onnx").string();
  // The six labels 3, 1, 4, 1, 5, 9 are all valid for Index 10, so the size is the one thing that
  // can clash: images gives n = 5 and labels gives n = 6.
  resources.datasets["labels"] = labels(6);
  auto contradiction = failure(*program);
  ASSERT_TRUE(contradiction && contradiction->as<errors::InferableParameterContradictory>())
      << (contradiction ? printed(*contradiction) : "");
  const auto& c = *contradiction->as<errors::InferableParameterContradictory>();
  EXPECT_EQ(c.parameter, syntax::userIdentifier("n"));
  // The dataset declared earlier is the first site, because the walk follows the program order.
  EXPECT_EQ(std::tuple(c.first.site.identifier, c.first.resource, c.first.value),
            std::tuple(syntax::userIdentifier("images"), ExternalResource::Dataset, std::int64_t{5}));
  EXPECT_EQ(std::tuple(c.second.site.identifier, c.second.resource, c.second.value),
            std::tuple(syntax::userIdentifier("labels"), ExternalResource::Dataset, std::int64_t{6}));
  // An unreadable file would leave a message here, as MissingAndUnreadableNetworks shows. An empty
  // output means that the missing network file was not touched.
  EXPECT_TRUE(io.err.empty()) << io.err;

  // A value given for the inferred parameter is ignored and reported unused; a name declared as a
  // network but also given as a dataset is not reported.
  SetUp();
  // The value differs from the 5 rows of images, so the check on n can tell which of the two was
  // used.
  resources.parameters["n"] = "3";
  // The file is empty but must exist: supplied files are hashed, while no dataset of this name is
  // declared that would need it decoded.
  resources.datasets["classifier"] = file("x.idx", {});
  // SetUp does not reset the logger, so this makes the check below cover the coming expansion
  // alone.
  logger.warnings.clear();
  ExpandedResources out = expand(*program);
  EXPECT_EQ(matchINatLiteral(*valueOf(out, "n")), 5);
  EXPECT_EQ(logger.warnings, (std::vector<CompileWarning>{CompileWarning(UnusedResources{ExternalResource::Parameter, {"n"}})}));
}

// A dataset is read once: its integrity record is the hash of the bytes the run used. A named pipe
// gives its bytes once; a second reader would wait for a writer that never comes, so the writer
// lets any second reader in on an empty pipe, which makes a second read fail the hash check
// instead of hanging.
TEST_F(ExpandResourcesIntegrationTest, ADatasetIsReadOnce) {
  std::optional<CoreProg> program = typed(robustness);
  ASSERT_TRUE(program);
  const std::vector<std::uint8_t> bytes =
      platform::encodeIdx(IdxElementType::UnsignedByte, {5}, std::vector<std::int64_t>{3, 1, 4, 1, 5});
  const std::string pipe = (folder / "labels.idx").string();
  // mkfifo fails when the path already exists; removing a path that is not there does no harm.
  fs::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  resources.datasets["labels"] = pipe;

  // Shared between the two threads, so it has to be atomic.
  std::atomic<bool> expanded{false};
  // Opening a pipe for writing blocks until a reader opens it, so the writing needs a thread of
  // its own while this one expands. The lambda uses local variables by reference and must be
  // joined before they go out of scope.
  std::thread writer([&] {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t written = 0;
    // A write to a pipe may take fewer bytes than it was offered, so the loop goes on from where
    // the last one stopped.
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Runs for about two seconds at least, in steps of a millisecond, unless the expansion ends
    // sooner.
    for (int i = 0; i < 2000 && !expanded; ++i) {
      // With O_NONBLOCK the open fails at once when nobody is reading. When a second reader is
      // waiting it succeeds, and the close that follows gives that reader an end of file with no
      // bytes.
      const int again = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (again >= 0) ::close(again);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::optional<ExpandedResources> out;
  // No exception may leave the test before the join, since destroying a joinable thread ends the
  // whole process.
  try {
    out = expand(*program);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // Set after success and failure alike, so that the join need not wait for the full run of tries.
  // The assertion on the result comes after the join because it returns from the test.
  expanded = true;
  writer.join();
  ASSERT_TRUE(out);
  // The pipe cannot be read again, so the expected hash of labels comes from the bytes in memory.
  // The images file is an ordinary one and is simply hashed again.
  EXPECT_EQ(out->integrityInfo.datasetSummaries,
            (std::vector<ResourceIntegrityInfo>{
                ResourceIntegrityInfo{"images", resources.datasets["images"], hashFileContents(resources.datasets["images"])},
                ResourceIntegrityInfo{"labels", pipe, platform::fnv1Hash(bytes)}}));
}

TEST_F(ExpandResourcesIntegrationTest, NothingDeclared) {
  std::optional<CoreProg> program = typed("@property\np : Bool\np = True\n");
  ASSERT_TRUE(program);
  // Replaces the fixture's entries, so the one supplied resource is a network that the text does
  // not declare.
  resources.networks = {{"extra", file("x.onnx", {1})}};
  resources.datasets.clear();
  resources.parameters.clear();
  ExpandedResources out = expand(*program);
  EXPECT_EQ(names(out.program), names(*program));
  EXPECT_TRUE(out.networkContext.empty());
  std::vector<std::string> noneFound;
  // A search backwards from position 0 can match only at the start, so this tests for a prefix.
  for (const std::string& m : logger.trimmed())
    if (m.rfind("No ", 0) == 0) noneFound.push_back(m);
  EXPECT_EQ(noneFound, (std::vector<std::string>{"No networks found in program", "No datasets found in program",
                                                 "No parameters found in program"}));
  EXPECT_EQ(logger.warnings, (std::vector<CompileWarning>{CompileWarning(UnusedResources{ExternalResource::Network, {"extra"}})}));
}

TEST_F(ExpandResourcesIntegrationTest, InferableParametersNoDatasetFixes) {
  // q is declared before p, so the order of declaration and the order of identifiers disagree, and
  // the expected p shows which of them is used.
  const std::string text =
      "@parameter(infer=True)\nq : Nat\n\n@parameter(infer=True)\np : Nat\n\n@parameter\nepsilon : Rat\n";
  // The value of epsilon is still there from SetUp, so the walk itself succeeds in the first
  // expansion.
  std::optional<CoreProg> program = typed(text);
  ASSERT_TRUE(program);
  resources.networks.clear();
  resources.datasets.clear();

  // Reported after the walk, for the smaller identifier.
  auto uninferrable = failure(*program);
  ASSERT_TRUE(uninferrable && uninferrable->as<errors::InferableParameterUninferrable>())
      << (uninferrable ? printed(*uninferrable) : "");
  EXPECT_EQ(uninferrable->as<errors::InferableParameterUninferrable>()->site.identifier, syntax::userIdentifier("p"));

  // So a declaration the walk rejects is reported first.
  resources.parameters.clear();
  // Now both errors apply: epsilon has no value, and p and q cannot be inferred. Epsilon is
  // reported although it is declared last.
  auto missing = failure(*program);
  ASSERT_TRUE(missing && missing->as<errors::ResourceNotProvided>()) << (missing ? printed(*missing) : "");
  EXPECT_EQ(missing->as<errors::ResourceNotProvided>()->site.identifier, syntax::userIdentifier("epsilon"));
}

TEST_F(ExpandResourcesIntegrationTest, NetworkSizedByAnInferredParameter) {
  // The three pieces are joined in two orders below. Both texts pass the type checker, so the
  // different outcomes come from the position of the network alone.
  const std::string dataset = "@dataset\nimages : Vector (Tensor Rat [784]) n\n\n";
  const std::string net = "@network\nclassifier : Tensor Rat [n] -> Tensor Rat [10]\n\n";
  const std::string inferable = "@parameter(infer=True)\nn : Nat\n\n";
  resources.datasets.erase("labels");
  resources.parameters.clear();

  std::optional<CoreProg> after = typed(inferable + dataset + net);
  ASSERT_TRUE(after);
  ExpandedResources out = expand(*after);
  // By the time the walk reaches the network, the five images have fixed n, so Tensor Rat [n]
  // becomes {5}.
  EXPECT_EQ(out.networkContext.at("classifier").networkType,
            (NetworkType{{NetworkBaseType::NetworkRatType, {5}}, {NetworkBaseType::NetworkRatType, {10}}}));

  std::optional<CoreProg> before = typed(inferable + net + dataset);
  ASSERT_TRUE(before);
  // Here the network comes before the dataset, when n has no value yet, and the walk does not come
  // back to it later.
  auto e = failure(*before);
  ASSERT_TRUE(e && e->as<errors::NetworkTypeHasImplicitSizeTensor>()) << (e ? printed(*e) : "");
  const auto& implicit = *e->as<errors::NetworkTypeHasImplicitSizeTensor>();
  EXPECT_EQ(implicit.site.identifier, syntax::userIdentifier("classifier"));
  EXPECT_EQ(implicit.parameter, syntax::userIdentifier("n"));
  EXPECT_EQ(implicit.side, InputOrOutput::Input);
}

TEST_F(ExpandResourcesIntegrationTest, MissingAndUnreadableNetworks) {
  std::optional<CoreProg> program = typed(robustness);
  ASSERT_TRUE(program);
  // Any file supplied would be hashed at the end; the missing dataset file shows that nothing is.
  const std::string netPath = resources.networks["classifier"];
  // The second round supplies the network's path as a dataset. The error must be the same, because
  // a resource of one kind does not stand in for another.
  for (bool underDataset : {false, true}) {
    SCOPED_TRACE(underDataset);
    resources.networks.clear();
    resources.datasets.erase("classifier");
    if (underDataset) resources.datasets["classifier"] = netPath;
    resources.datasets["unused"] = (folder / "missing.idx").string();
    auto e = failure(*program);
    ASSERT_TRUE(e && e->as<errors::ResourceNotProvided>()) << (e ? printed(*e) : "");
    EXPECT_EQ(e->as<errors::ResourceNotProvided>()->site.identifier, syntax::userIdentifier("classifier"));
    EXPECT_EQ(e->as<errors::ResourceNotProvided>()->resource, ExternalResource::Network);
    EXPECT_TRUE(io.err.empty()) << io.err;
  }

  // This also drops the unused dataset entry, whose missing file would otherwise be hashed as
  // well.
  SetUp();
  resources.networks["classifier"] = "missing.onnx";
  try {
    expand(*program);
    ADD_FAILURE() << "no exit request";
  } catch (const platform::ExitRequest& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  // Only the start is compared, since the rest gives the reason for the failure. The spelling has
  // to match the program's own message exactly.
  EXPECT_EQ(io.err.rfind("Error occured while reading 'missing.onnx':", 0), 0u) << io.err;
}

TEST_F(ExpandResourcesIntegrationTest, MissingParameterIsExplained) {
  std::optional<CoreProg> program = typed(robustness);
  ASSERT_TRUE(program);
  resources.parameters.clear();
  auto e = failure(*program);
  ASSERT_TRUE(e && e->as<errors::ResourceNotProvided>());
  EXPECT_EQ(printed(*e), "Error in " + resources.specification +
                             ":14:1-7: No value was provided for the parameter 'epsilon'.\n"
                             "Fix: provide it via the command line using '--parameter epsilon:VALUE'");
}

TEST_F(ExpandResourcesIntegrationTest, LongDatasetList) {
  std::optional<CoreProg> program = typed("@dataset\nbig : List (Tensor Rat [2])\n");
  ASSERT_TRUE(program);
  resources.networks.clear();
  resources.parameters.clear();
  // A dataset of dimensions {100000, 2} needs 200000 values. The length matters: code that made
  // one nested call per element would go 100000 calls deep.
  resources.datasets = {{"big", file("big.idx", platform::encodeIdx(IdxElementType::Float64, {100000, 2},
                                                                    std::vector<double>(200000, 0.5)))}};
  {
    // The inner block destroys the result within the test, so releasing the long list is exercised
    // along with building it.
    ExpandedResources out = expand(*program);
    const DeclCtxEntry<Builtin>* entry = out.declarationContext.find(syntax::userIdentifier("big"));
    ASSERT_TRUE(entry);
    const E& readBack = std::get<syntax::DefFunction<E>>(entry->decl).body;
    auto elements = getDimsExprs(readBack);
    // The first alternative holds the elements of a list that was walked to its end. Without this
    // check std::get would throw.
    ASSERT_EQ(elements.index(), 0u);
    EXPECT_EQ(std::get<0>(elements).size(), 100000u);
  }
}

}  // namespace
}  // namespace quorlan::resintegrationtest
