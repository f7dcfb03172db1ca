#pragma once

// Small stand-ins for the services that file-writing code runs against: a logger that records
// its debug messages, a console that records what is written, and a fresh temporary folder.
// Their bodies are compiled once, in TestServices.cpp, not in every suite that includes this.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::testing_support {

class RecordingLogger final : public Logger {
public:
    explicit RecordingLogger(LoggingLevel level = LoggingLevel::MaxDetail);
    ~RecordingLogger() override;

    void setCallDepth(std::int64_t depth) override;
    std::int64_t getCallDepth() override;
    void incrCallDepth() override;
    void decrCallDepth() override;
    LoggingLevel getDebugLevel() override;
    void logMessage(const DebugMessage& message) override;
    void logWarning(const CompileWarning& warning) override;

    // The messages with their indentation removed.
    std::vector<std::string> trimmed() const;
    // How many messages, indentation removed, are exactly `text`.
    std::size_t count(const std::string& text) const;

    std::vector<std::string> messages;
    std::vector<CompileWarning> warnings;

private:
    LoggingLevel level_;
    std::int64_t depth_ = 0;
};

class RecordingStdIO final : public StdIO {
public:
    ~RecordingStdIO() override;
    void writeStdout(std::string_view text) override;
    void writeStderr(std::string_view text) override;

    std::string out;
    std::string err;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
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
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace quorlan::testing_support
