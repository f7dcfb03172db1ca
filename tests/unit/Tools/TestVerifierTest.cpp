// The test verifier, run as the real executable on tiny networks and queries.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Process.hpp"

namespace {

namespace fs = std::filesystem;
using quorlan::platform::ExitCode;
using quorlan::platform::ProcessResult;
using quorlan::platform::runProcess;

// Gives each test an empty folder and runs the executable as a child process on files written
// there. The process id in the folder's name keeps test processes that run at the same time apart.
class TestVerifierTool : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("quorlan-test-verifier-" + std::to_string(::getpid()));
    // A process that died before TearDown may have left a folder with the same id, and an old
    // runs.log in it would spoil the line count of the log test. A folder that does not exist is
    // no error here.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& content) {
    fs::path path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path reaches a child process. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  static std::string tool() { return QUORLAN_TEST_VERIFIER; }
  // Started under this name, the program is expected to use the Marabou format without the
  // --marabou option.
  static std::string marabou() { return (fs::path(QUORLAN_TEST_VERIFIER).parent_path() / "Marabou").string(); }

  ProcessResult run(const std::string& network, const std::string& query, std::vector<std::string> options = {},
                    const std::string& executable = tool()) {
    // The network and query paths become the first two arguments, ahead of the options, and the
    // log test relies on that order. Both files are overwritten on each call, and the script test
    // matches the fixed name q.txt.
    options.insert(options.begin(), {write("net.tnet", network), write("q.txt", query)});
    return runProcess(executable, options);
  }

  fs::path folder_;
};

// f_Y = f_X for a [1, 2] input.
const char* identity12 = "input 1 2\noutput 2\ndense 2\n 1 0 0\n 0 1 0\n";
// f_Y = relu(f_X) - 1 on scalars of shape [1].
const char* reluMinusOne = "input 1\noutput 1\ndense 1\n 1 0\nrelu\ndense 1\n 1 -1\n";
const char* declare1 = "(declare-network f\n  (declare-input f_X Real [1])\n  (declare-output f_Y Real [1]))\n";

TEST_F(TestVerifierTool, DecidesTinyQueriesExactly) {
  struct Case {
    const char* what;
    const char* network;
    std::string query;
    const char* expected;
  };
  std::string declare12 = "; generated\n\n(declare-network f\n  (declare-input f_X Real [1, 2])\n"
                          "  (declare-output f_Y Real [2]))\n";
  // Each expected text pins the values chosen, not just the verdict. relu(x) - 1 is at least -1,
  // so f_Y below -1 is unsat, and f_Y = 1 forces x = 2. Between 0.3 and 0.4 neither halves nor
  // quarters fit, so 3/8 = 0.375 is chosen and gives -0.625. For the two networks, 2x - x >= 3
  // means x >= 3, answered with x = 3 and the outputs 6 and -3.
  std::vector<Case> cases = {
      {"affine, strict and non-strict bounds", identity12,
       declare12 + "(assert (<= (- f_X[0, 0]) -0.5))\n(assert (< (+ f_X[0, 1]) 1.0))\n"
                   "(assert (< (- (+ f_Y[0]) f_Y[1]) 0.0))",
       "sat\nf_X[0, 0] = 0.5\nf_X[0, 1] = 0.75\nf_Y[0] = 0.5\nf_Y[1] = 0.75\n"},
      {"strict bounds on both sides", identity12,
       declare12 + "(assert (> f_X[0, 0] 0.0))\n(assert (< f_X[0, 0] 0.0))", "unsat\n"},
      {"non-strict bounds meet at 0", identity12,
       declare12 + "(assert (>= f_X[0, 0] 0.0))\n(assert (<= f_X[0, 0] 0.0))\n(assert (== f_X[0, 1] 2.5))",
       "sat\nf_X[0, 0] = 0.0\nf_X[0, 1] = 2.5\nf_Y[0] = 0.0\nf_Y[1] = 2.5\n"},
      {"ReLU output below its floor", reluMinusOne, std::string(declare1) + "(assert (< f_Y[0] -1.0))", "unsat\n"},
      {"ReLU in its active part", reluMinusOne,
       std::string(declare1) + "(assert (== f_Y[0] 1.0))\n(assert (<= f_X[0] 5.0))",
       "sat\nf_X[0] = 2.0\nf_Y[0] = 1.0\n"},
      {"ReLU in its inactive part", reluMinusOne,
       std::string(declare1) + "(assert (<= f_Y[0] -0.5))\n(assert (>= f_X[0] -3.0))",
       "sat\nf_X[0] = 0.0\nf_Y[0] = -1.0\n"},
      {"simplest dyadic inside a narrow interval", reluMinusOne,
       std::string(declare1) + "(assert (> f_X[0] 0.3))\n(assert (< f_X[0] 0.4))",
       "sat\nf_X[0] = 0.375\nf_Y[0] = -0.625\n"},
      {"two named networks applied as f_0 and g_1",
       "network f\ninput 1\noutput 1\ndense 1\n 2 0\nnetwork g\ninput 1\noutput 1\ndense 1\n -1 0\n",
       "(declare-network f_0\n  (declare-input f_0_X Real [1])\n  (declare-output f_0_Y Real [1]))\n"
       "(declare-network g_1\n  (declare-input g_1_X Real [1])\n  (declare-output g_1_Y Real [1]))\n"
       "(assert (== f_0_X[0] g_1_X[0]))\n(assert (>= (+ f_0_Y[0] g_1_Y[0]) 3.0))",
       "sat\nf_0_X[0] = 3.0\nf_0_Y[0] = 6.0\ng_1_X[0] = 3.0\ng_1_Y[0] = -3.0\n"},
  };
  for (const Case& c : cases) {
    ProcessResult result = run(c.network, c.query);
    EXPECT_EQ(result.exitCode, ExitCode{0}) << c.what << ": " << result.standardError;
    EXPECT_EQ(result.standardOutput, c.expected) << c.what;
  }
}

TEST_F(TestVerifierTool, ReadsAndAnswersTheMarabouFormat) {
  // x0 <= x1 and y0 = x0 = 0.75 leave x1 at least 0.75; the expected answer is the integer 1.0,
  // not the bound itself. The last line has no newline and must still be read.
  std::string query = "// header\nx0 >= 0.5\n+x0 -x1 <= 0.0\ny0 = 0.75";
  std::string expected = "sat\nInput assignment:\nx0 = 0.75\nx1 = 1.0\nOutput:\ny0 = 0.75\ny1 = 1.0\n";
  ProcessResult viaName = run(identity12, query, {}, marabou());
  EXPECT_EQ(viaName.standardOutput, expected) << viaName.standardError;
  ProcessResult viaOption = run(identity12, query, {"--marabou"});
  EXPECT_EQ(viaOption.standardOutput, expected);
  EXPECT_EQ(run(identity12, "x0 >= 1.0\n-x0 >= 0.0").standardOutput, "");  // VNNLib reader refuses it
  EXPECT_EQ(run(identity12, "x0 >= 1.0\n-x0 >= 0.0", {"--marabou"}).standardOutput, "unsat\n");
  EXPECT_EQ(run(identity12, "x0 >= 1.0", {"--marabou", "--answer", "timeout"}).standardOutput, "Timeout\n");
  EXPECT_EQ(run(reluMinusOne, "y0 >= 1.0\nx0 <= 5.0", {"--marabou"}).standardOutput,
            "sat\nInput assignment:\nx0 = 2.0\nOutput:\ny0 = 1.0\n");
  EXPECT_EQ(run(reluMinusOne, "y0 <= -1.5", {"--marabou"}).standardOutput, "unsat\n");
}

TEST_F(TestVerifierTool, RefusesWhatItCannotAnswerWithOneLine) {
  // A network of 11 ReLUs: one input fanned out to 11 values, then summed.
  std::string wide = "input 1\noutput 1\ndense 11\n";
  for (int i = 0; i < 11; ++i) wide += " 1 0\n";
  wide += "relu\ndense 1\n";
  for (int i = 0; i < 11; ++i) wide += " 1";
  // The closing 0 is the bias, after the eleven weights; with the row complete, the number of
  // ReLUs is the reason left for refusing this network.
  wide += " 0\n";
  struct Case {
    const char* what;
    std::string network;
    std::string query;
    std::vector<std::string> options;
  };
  // 3 * x = 1 has the single solution 1/3, whose decimal never ends, so a solution exists but
  // cannot be printed exactly. The nine-input row holds nine weights and a bias, so only its size
  // is refused.
  std::vector<Case> cases = {
      {"input shape disagrees", reluMinusOne,
       "(declare-network f (declare-input f_X Real [2]) (declare-output f_Y Real [1]))", {}},
      {"Marabou variable outside the network", reluMinusOne, "x3 >= 0.0", {"--marabou"}},
      {"value with no finite decimal", reluMinusOne, std::string(declare1) + "(assert (== (* 3 f_X[0]) 1))", {}},
      {"scripted value with no finite decimal", reluMinusOne, declare1, {"--answer", "sat", "--value", "1/3"}},
      {"too many inputs", "input 9\noutput 1\ndense 1\n 1 1 1 1 1 1 1 1 1 0\n",
       "(declare-network f (declare-input f_X Real [9]) (declare-output f_Y Real [1]))", {}},
      {"too many ReLUs", wide, declare1, {}},
      {"unknown option", reluMinusOne, declare1, {"--frobnicate", "1"}},
      {"undeclared variable", reluMinusOne, std::string(declare1) + "(assert (<= g_X[0] 1))", {}},
  };
  for (const Case& c : cases) {
    ProcessResult result = run(c.network, c.query, c.options);
    EXPECT_EQ(result.exitCode, ExitCode{2}) << c.what;
    EXPECT_EQ(result.standardOutput, "") << c.what;
    EXPECT_EQ(result.standardError.rfind("testVerifier: ", 0), 0u) << c.what << ": " << result.standardError;
    // The first newline must be the last character, which means exactly one line. For empty text
    // npos equals size() - 1 and this would hold, so the prefix test above, rfind at position 0,
    // is needed as well.
    EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1) << c.what;
  }
}

TEST_F(TestVerifierTool, ScriptedOptionsDoWhatTheReadmeSays) {
  std::string raw = write("raw.txt", "anything\nat all");
  std::string boom = write("boom.txt", "boom\n");
  std::string sat2 = "sat\nf_X[0, 0] = 1.5\nf_X[0, 1] = 1.5\nf_Y[0] = 1.5\nf_Y[1] = 1.5\n";
  std::string declare12 = "(declare-network f (declare-input f_X Real [1, 2]) (declare-output f_Y Real [2]))";
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string err;
    int code;
  };
  // --raw takes precedence over --answer. In the case with --omit, f_X[0,1] matches the name
  // printed as f_X[0, 1], and f_Y[1] = -7 need not agree with the network. Death by a signal shows
  // as minus its number, and the answer must be flushed before it, since a killed process loses
  // its buffers.
  std::vector<Case> cases = {
      {{"--answer", "unsat"}, "unsat\n", "", 0},
      {{"--answer", "timeout"}, "timeout\n", "", 0},
      {{"--answer", "empty"}, "", "", 0},
      {{"--answer", "sat", "--value", "1.5"}, sat2, "", 0},
      {{"--answer", "sat", "--value", "1.5", "--omit", "f_X[0,1]", "--set", "f_Y[1]=-7", "--extra", "z=1/4"},
       "sat\nf_X[0, 0] = 1.5\nf_Y[0] = 1.5\nf_Y[1] = -7.0\nz = 0.25\n", "", 0},
      {{"--raw", raw, "--answer", "unsat"}, "anything\nat all", "", 0},
      {{"--answer", "unsat", "--stderr", boom, "--exit", "3"}, "unsat\n", "boom\n", 3},
      {{"--answer", "unsat", "--signal", "9"}, "unsat\n", "", -9},
      {{"--answer", "unsat", "--signal", "11"}, "unsat\n", "", -11},
  };
  for (const Case& c : cases) {
    ProcessResult result = run(identity12, declare12, c.options);
    std::string shown;
    for (const std::string& o : c.options) shown += o + " ";
    EXPECT_EQ(result.standardOutput, c.out) << shown;
    EXPECT_EQ(result.standardError, c.err) << shown;
    EXPECT_EQ(result.exitCode, ExitCode{c.code}) << shown;
  }
}

TEST_F(TestVerifierTool, ScriptAnswersPerQueryAndLogCountsRuns) {
  // A line applies when its first word is the query's file name. Both q.txt lines take effect
  // together, the answer from one and exit code 4 from the other, while the line for other.txt is
  // passed over.
  std::string script = write("script", "# per query\nq.txt --answer timeout\nother.txt --answer unsat\n"
                                       "q.txt --exit 4\n");
  std::string log = (folder_ / "runs.log").string();
  ProcessResult first = run(identity12, declare1, {"--answer", "unsat", "--script", script, "--log", log});
  EXPECT_EQ(first.standardOutput, "timeout\n");  // the script's answer wins over the command line
  EXPECT_EQ(first.exitCode, ExitCode{4});
  ProcessResult second = run(identity12, declare1, {"--answer", "unsat", "--log", log});
  EXPECT_EQ(second.standardOutput, "unsat\n");

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string net = (folder_ / "net.tnet").string(), q = (folder_ / "q.txt").string();
  // Two lines mean the second run appended to the log. The check must stop the test, since the
  // lines are indexed below.
  ASSERT_EQ(lines.size(), 2u);
  // The log holds the arguments as passed: it says --answer unsat although the script made the
  // answer timeout.
  EXPECT_EQ(lines[0], net + " " + q + " --answer unsat --script " + script + " --log " + log);
  EXPECT_EQ(lines[1], net + " " + q + " --answer unsat --log " + log);
}

} // namespace
