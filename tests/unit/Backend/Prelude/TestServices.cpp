/*
 * Keeps what the code under test logs and prints in memory, and gives a test a folder and
 * environment variables that are put back when their objects go out of scope. Messages are stored
 * in arrival order with their indentation; trimmed() strips it on a copy, and count() compares
 * those copies whole. The two file helpers open in binary mode, so bytes pass through without
 * newline translation.
 */
#include "Backend/Prelude/TestServices.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <utility>

namespace quorlan::testing_support {

RecordingLogger::RecordingLogger(LoggingLevel level) : level_(level) {}
RecordingLogger::~RecordingLogger() = default;

void RecordingLogger::setCallDepth(std::int64_t depth) { depth_ = depth; }
std::int64_t RecordingLogger::getCallDepth() { return depth_; }
void RecordingLogger::incrCallDepth() { ++depth_; }
void RecordingLogger::decrCallDepth() { --depth_; }
LoggingLevel RecordingLogger::getDebugLevel() { return level_; }
void RecordingLogger::logMessage(const DebugMessage& message) { messages.push_back(message.text); }
void RecordingLogger::logWarning(const CompileWarning& warning) { warnings.push_back(warning); }

std::vector<std::string> RecordingLogger::trimmed() const {
    std::vector<std::string> out;
    // A message of spaces alone has no first non-space, so the cut starts at its size and gives an
    // empty string; passing npos to substr would throw.
    for (const auto& m : messages) out.push_back(m.substr(m.find_first_not_of(' ') == std::string::npos ? m.size() : m.find_first_not_of(' ')));
    return out;
}

std::size_t RecordingLogger::count(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& m : trimmed())
        if (m == text) ++n;
    return n;
}

RecordingStdIO::~RecordingStdIO() = default;
void RecordingStdIO::writeStdout(std::string_view text) { out += text; }
void RecordingStdIO::writeStderr(std::string_view text) { err += text; }

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("quorlan-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Owner rights come back first, as remove_all cannot empty a folder that a test made
    // read-only. Both calls take an error code because an exception must not leave a destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied before setenv, which may invalidate getenv's pointer. An empty old_
    // means the variable was unset, so the destructor removes it.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

}  // namespace quorlan::testing_support
