#include "Quorlan.hpp"

#include <cstdio>
#include <string_view>

#include "Prelude/Version.hpp"

namespace quorlan {

namespace {

// Written directly on the process's standard error, not through the console.
void writeStderrDirectly(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

// Only --version works until the command line lands.
int mainWithArgsAndExitCode(StdIO& console, const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-v")) {
        console.writeStdoutLn(impreciseQuorlanVersion);
        return 0;
    }
    if (args.empty()) {
        writeStderrDirectly(
            "No mode provided. Please use one of 'check', 'compile', 'verify', 'validate', "
            "'export', 'list'");
        return 1;
    }
    writeStderrDirectly("Command-line options other than --version are not supported yet.");
    return 1;
}

}  // namespace quorlan
