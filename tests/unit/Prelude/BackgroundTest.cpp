// The background worker and the writes it takes over: jobs run in order whether on the worker's
// thread or inline, a failed background write is raised as a direct one is, and a stream writer
// whose sink writes in the background never changes a text before it has been written.

#include "Platform/Background.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/JsonStream.hpp"
#include "Prelude/IO.hpp"
#include "Backend/Prelude/TestServices.hpp"

namespace quorlan::overlaptest {
namespace {

namespace fs = std::filesystem;
using platform::BackgroundJob;
using platform::BackgroundWorker;

struct Step final : BackgroundJob {
  int index = 0;
  int* result = nullptr;
  void run() noexcept override { *result += index * index + 1; }
};

// More jobs than the queue holds at once, so that handing over also waits for room: each runs
// exactly once, on the worker or taken back by the waiting thread.
TEST(BackgroundWorker, RunsEveryJobOnce) {
  for (bool thread : {true, false}) {
    SCOPED_TRACE(thread);
    BackgroundWorker worker(thread);
    std::vector<int> results(200, 0);
    std::vector<std::unique_ptr<Step>> steps;
    for (int i = 0; i < 200; ++i) {
      steps.push_back(std::make_unique<Step>());
      steps.back()->index = i;
      steps.back()->result = &results[static_cast<std::size_t>(i)];
      worker.submit(*steps.back());
    }
    for (auto& step : steps) {
      worker.wait(*step);
      EXPECT_FALSE(step->pending());
    }
    for (int i = 0; i < 200; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], i * i + 1);
  }
}

// Files larger than `bytes` cannot be written for the scope's lifetime (the write fails with
// "File too large" instead of a signal).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }

private:
  rlimit old_{};
  void (*handler_)(int) = nullptr;
};

std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails on the worker is raised on the caller's thread at the next settle, naming the
// target with the system's error; the temporary file goes and the old target stays.
TEST(BackgroundWrites, AFailedWriteIsRaisedWithTheTargetAndLeavesNoTemporaryFile) {
  for (bool thread : {true, false}) {
    SCOPED_TRACE(thread);
    testing_support::TemporaryFolder folder;
    const fs::path target = folder.path() / "plan.json";
    replaceFile(target, "old", false);
    BackgroundWorker worker(thread);
    platform::BackgroundScope scope(worker);
    const std::string big(64 << 10, 'x');
    const std::string_view pieces[] = {big, big};
    std::optional<fs::filesystem_error> raised;
    {
      FileSizeLimit limit(1000);
      try {
        FileReplacement file(target, false);
        file.writeInBackground(pieces);
        file.commit();
      } catch (const fs::filesystem_error& error) {
        raised = error;
      }
    }
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->path1(), target);
    EXPECT_EQ(raised->code().value(), EFBIG);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"plan.json"});
    EXPECT_EQ(testing_support::readFile(target), "old");
  }
}

// Lists written in the background, in order, then the target replaced.
TEST(BackgroundWrites, ListsAreWrittenInOrder) {
  testing_support::TemporaryFolder folder;
  const fs::path target = folder.path() / "out.txt";
  platform::BackgroundScope scope(platform::processBackgroundWorker());
  const std::vector<std::string> texts = {"one ", std::string(3 << 20, 'y'), std::string(100000, 'z'), " three"};
  FileReplacement file(target, false);
  for (const std::string& text : texts) {
    const std::string_view piece = text;
    file.writeInBackground(std::span<const std::string_view>(&piece, 1));
  }
  file.commit();
  EXPECT_EQ(testing_support::readFile(target), texts[0] + texts[1] + texts[2] + texts[3]);
}

// The sink keeps only views of the pieces, and reads them when it is told to wait: any text that
// changed before then (a buffer reused, a part rendered again in place) shows in the result.
TEST(BackgroundWrites, StreamWriterKeepsTextsUntilWritten) {
  using platform::Json;
  using platform::JsonStreamWriter;
  for (std::size_t chunk : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    std::string written;
    std::vector<std::string_view> held;
    auto waitWritten = [&] {
      for (std::string_view piece : held) written += piece;
      held.clear();
    };
    std::vector<Json> items;
    platform::JsonText part;
    auto renderPart = [&](const std::string& name) {
      JsonStreamWriter w(platform::prettyJSONConfig, part, 1);
      w.beginArray();
      for (int i = 0; i < 50; ++i) w.string(name + std::to_string(i));
      w.endArray();
      w.finish();
      std::vector<Json> names;
      for (int i = 0; i < 50; ++i) names.push_back(Json::string(name + std::to_string(i)));
      return Json::array(names);
    };
    {
      JsonStreamWriter out(
          platform::prettyJSONConfig,
          JsonStreamWriter::GatherSink([&](std::span<const std::string_view> pieces) {
            held.insert(held.end(), pieces.begin(), pieces.end());
          }),
          waitWritten, chunk);
      out.beginArray();
      for (int round = 0; round < 3; ++round) {
        const Json names = renderPart("round" + std::to_string(round) + "-name");
        for (int k = 0; k < 2; ++k) {
          out.rendered(part.view());
          items.push_back(names);
          for (int i = 0; i < 100; ++i) {
            out.string("element" + std::to_string(i));
            items.push_back(Json::string("element" + std::to_string(i)));
            out.integer(i);
            items.push_back(Json::integer(i));
          }
        }
        // The part is rendered again in its own storage next round.
        out.settle(part.view());
      }
      out.endArray();
      out.finish();
    }
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(written, platform::writeJson(Json::array(items), platform::prettyJSONConfig));
  }
}

}  // namespace
}  // namespace quorlan::overlaptest
