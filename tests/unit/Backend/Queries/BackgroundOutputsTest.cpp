// The query files and plans of a compile run written on the background worker: the same folder as
// when each file is written at once, and after a failed write the same message, exit and folder
// (the earlier files in place, no index, no temporary file).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Queries/QlxRoad.hpp"
#include "Platform/Background.hpp"
#include "Platform/Exceptions.hpp"
#include "Verify/Specification/IO.hpp"

namespace quorlan::overlaptest {
namespace {

using querydrivertest::QlxRoad;
using testing::HasSubstr;
namespace fs = std::filesystem;

const std::string specification = R"(@network
f : Tensor Rat [2] -> Tensor Rat [1]

@property
p : Bool
p = forall x . 0 <= x ! 0 <= 1 and 0 <= x ! 1 <= 1 => f x ! 0 >= 0 or f x ! 0 <= -1
)";

// The text with every occurrence of `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every file of the folder with its bytes, the road's own folder (a fresh temporary one, named in
// the files) written as "ROOT".
std::map<std::string, std::string> folderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] =
        replaced(testing_support::readFile(entry.path()), folder.parent_path().string(), "ROOT");
  }
  return files;
}

struct Outcome {
  std::optional<int> exitCode;
  std::optional<fs::filesystem_error> error;
  std::string err;
  std::map<std::string, std::string> files;
};

// The compile run, with or without the worker; files of more than `limit` bytes cannot be written.
Outcome run(bool background, std::optional<rlim_t> limit) {
  QlxRoad road;
  road.network("f");
  CoreProg program = road.prepare(specification);
  std::optional<platform::BackgroundScope> scope;
  if (background) scope.emplace(platform::processBackgroundWorker());
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (limit) {
    rlimit small = old;
    small.rlim_cur = *limit;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  Outcome outcome;
  try {
    compileToQueries(road.logger, road.console, queryFormats(QueryFormatID::MarabouQueries), program, road.resources,
                     road.out());
  } catch (const platform::ExitRequest& request) {
    outcome.exitCode = request.code;
  } catch (const fs::filesystem_error& error) {
    outcome.error = error;
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  outcome.err = road.console.err;
  // The road's folder is a fresh temporary one: its paths are made relative to compare runs.
  outcome.err = replaced(outcome.err, road.out().string(), "OUT");
  if (outcome.error) {
    outcome.error = fs::filesystem_error(outcome.error->what(), fs::relative(outcome.error->path1(), road.out()),
                                         outcome.error->code());
  }
  outcome.files = folderFiles(road.out());
  return outcome;
}

TEST(BackgroundOutputs, SameFilesAsWrittenDirectly) {
  const Outcome direct = run(false, std::nullopt);
  const Outcome background = run(true, std::nullopt);
  EXPECT_FALSE(direct.exitCode || direct.error);
  EXPECT_FALSE(background.exitCode || background.error);
  EXPECT_EQ(background.files, direct.files);
  EXPECT_TRUE(direct.files.contains(".qlx-cache-index"));
}

// A failed write of a query file (the smallest file, so every file fails) or of the plan (larger
// than the query files): the same outcome with and without the worker, and never an index or a
// temporary file.
TEST(BackgroundOutputs, AFailedWriteEndsTheRunAsWrittenDirectly) {
  const Outcome whole = run(false, std::nullopt);
  std::size_t largestQuery = 0;
  std::size_t plan = 0;
  for (const auto& [name, bytes] : whole.files) {
    if (name.find("-query") != std::string::npos) largestQuery = std::max(largestQuery, bytes.size());
    if (name == "p.qlx-plan") plan = bytes.size();
  }
  ASSERT_GT(largestQuery, 0u);
  ASSERT_GT(plan, largestQuery + 2);
  struct Case {
    const char* name;
    rlim_t limit;
  };
  for (const Case& c : {Case{"query", 10}, Case{"plan", (largestQuery + plan) / 2}}) {
    SCOPED_TRACE(c.name);
    const Outcome direct = run(false, c.limit);
    const Outcome background = run(true, c.limit);
    for (const Outcome* o : {&direct, &background}) {
      for (const auto& [name, bytes] : o->files) {
        EXPECT_THAT(name, testing::Not(HasSubstr(".tmp-")));
        EXPECT_NE(name, ".qlx-cache-index");
      }
    }
    EXPECT_EQ(background.files, direct.files);
    EXPECT_EQ(background.err, direct.err);
    EXPECT_EQ(background.exitCode, direct.exitCode);
    ASSERT_EQ(background.error.has_value(), direct.error.has_value());
    if (std::string(c.name) == "plan") {
      EXPECT_EQ(direct.exitCode, 1);
      EXPECT_THAT(direct.err, HasSubstr("Unable to write the verification plan to file 'OUT/p.qlx-plan'\n  error: "
                                        "OUT/p.qlx-plan: File too large"));
      EXPECT_FALSE(direct.files.contains("p.qlx-plan"));
      EXPECT_TRUE(direct.files.contains("p-query1.txt"));
    } else {
      ASSERT_TRUE(direct.error);
      EXPECT_EQ(background.error->path1(), direct.error->path1());
      EXPECT_EQ(background.error->code(), direct.error->code());
      EXPECT_EQ(direct.error->code().value(), EFBIG);
      EXPECT_TRUE(direct.files.empty());
    }
  }
}

}  // namespace
}  // namespace quorlan::overlaptest
