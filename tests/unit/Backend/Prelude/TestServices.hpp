#pragma once

// Small stand-ins for the services that file-writing code runs against: a logger that records
// its debug messages, a console that records what is written, and a fresh temporary folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::testing_support {

class RecordingLogger final : public Logger {
public:
    explicit RecordingLogger(LoggingLevel level = LoggingLevel::MaxDetail) : level_(level) {}

    void setCallDepth(std::int64_t depth) override { depth_ = depth; }
    std::int64_t getCallDepth() override { return depth_; }
    void incrCallDepth() override { ++depth_; }
    void decrCallDepth() override { --depth_; }
    LoggingLevel getDebugLevel() override { return level_; }
    void logMessage(const DebugMessage& message) override { messages.push_back(message.text); }
    void logWarning(const CompileWarning& warning) override { warnings.push_back(warning); }

    // The messages with their indentation removed.
    std::vector<std::string> trimmed() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.substr(m.find_first_not_of(' ') == std::string::npos ? m.size() : m.find_first_not_of(' ')));
        return out;
    }
    // How many messages, indentation removed, are exactly `text`.
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& m : trimmed())
            if (m == text) ++n;
        return n;
    }

    std::vector<std::string> messages;
    std::vector<CompileWarning> warnings;

private:
    LoggingLevel level_;
    std::int64_t depth_ = 0;
};

class RecordingStdIO final : public StdIO {
public:
    void writeStdout(std::string_view text) override { out += text; }
    void writeStderr(std::string_view text) override { err += text; }

    std::string out;
    std::string err;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("quorlan-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

}  // namespace quorlan::testing_support
