#include <link.h>
#include <sys/mman.h>
#include <unicode/utypes.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Heap.hpp"
#include "Platform/SmallBlockHeap.hpp"
#include "Platform/SmallBlockHeapInline.hpp"
#include "Platform/Stack.hpp"
#include "Quorlan.hpp"

// Bounds of the executable's writable data, from the linker: the start of its data and the end of
// its zero-filled data.
extern "C" const char __data_start[];
extern "C" const char _end[];
// The start of ICU's data, where the executable carries it (a weak reference: null otherwise).
extern "C" [[gnu::weak]] const char U_ICUDATA_ENTRY_POINT[];

namespace {

// The console on the process's own streams. Every write is flushed at once, so that the output on
// each stream keeps program order with what the library writes to it directly.
class ProcessConsole final : public quorlan::StdIO {
public:
    void writeStdout(std::string_view text) override { write(stdout, text); }
    void writeStderr(std::string_view text) override { write(stderr, text); }
    bool stdoutIsTerminal() const override { return ::isatty(1) == 1; }

private:
    static void write(std::FILE* stream, std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
};

// Maps in [begin, end) where it is a sensible range of at most `limit` bytes. The bounds come from
// different objects, so they are compared as numbers.
void prefaultRange(const char* begin, const char* end, std::size_t limit, bool forWrite) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    const auto last = reinterpret_cast<std::uintptr_t>(end);
    if (first != 0 && last > first && last - first <= limit) {
        quorlan::platform::prefaultPages(begin, last - first, forWrite);
    }
}

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;

// Marks the executable's read-only segment [begin, end) for huge pages. Where the page cache holds
// the file in 2 MiB pieces (the build writes the executable in one piece, see CMakeLists.txt), the
// kernel maps each aligned 2 MiB of the segment with one entry whatever this advice says; the advice
// only asks that the parts not yet read from disk when it is given be read in such pieces. One entry
// per 2 MiB instead of 512 matters on virtual machines, where the first use of every small page
// costs microseconds even when it is mapped in ahead.
void adviseReadOnlySegment(std::uintptr_t begin, std::uintptr_t end) {
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = end & ~(hugePage - 1);
    if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The executable's code and constants, as the program headers lay them out: the code is mapped in
// whole (every run executes code spread over most of it); of the constants, our own (which lie
// before ICU's character data: about 30 MB, of which a run reads a few pages at most) and the last,
// partly filled 2 MiB of the segment (the C and C++ libraries' constants, which every run reads).
int mapInCodeAndConstants(dl_phdr_info* info, std::size_t, void*) {
    constexpr std::size_t codeLimit = std::size_t{64} << 20;
    constexpr std::size_t constantsLimit = std::size_t{4} << 20;
    const auto icuData = reinterpret_cast<std::uintptr_t>(U_ICUDATA_ENTRY_POINT);
    for (std::size_t i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0) continue;
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        const std::uintptr_t end = begin + header.p_memsz;
        const auto* start = reinterpret_cast<const char*>(begin);
        adviseReadOnlySegment(begin, end);
        if ((header.p_flags & PF_X) != 0) {
            prefaultRange(start, reinterpret_cast<const char*>(end), codeLimit, false);
        } else if (begin <= icuData && icuData < end) {
            prefaultRange(start, U_ICUDATA_ENTRY_POINT, constantsLimit, false);
            const std::uintptr_t tail = std::max((end - 1) & ~(hugePage - 1), icuData);
            prefaultRange(reinterpret_cast<const char*>(tail), reinterpret_cast<const char*>(end), hugePage, false);
        }
    }
    // Only the first object: the executable itself.
    return 1;
}

// Every run executes code spread over most of the executable and reads and writes most of its
// constants and small data, so these are mapped in before any other start-up code of ours: one call
// that maps a range costs a fraction of the page faults that would map it a piece at a time. Left
// out: ICU's character data and the allocator's table of spans (16 MB of zeros, of which a run
// writes a few pages). Then the heap is set up, before any static object is built, so that what
// they allocate lands in the part laid out for huge pages too.
__attribute__((constructor(101))) void prepareProcess() {
    ::dl_iterate_phdr(mapInCodeAndConstants, nullptr);
    const auto& spans = quorlan::platform::small_blocks::spans;
    const char* spansStart = reinterpret_cast<const char*>(spans.data());
    const char* spansEnd = spansStart + sizeof(spans);
    const auto number = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
    if (number(__data_start) <= number(spansStart) && number(spansEnd) <= number(_end)) {
        // The first page of the table is written by every run.
        prefaultRange(__data_start, spansStart + 1, std::size_t{1} << 20, true);
        prefaultRange(spansEnd, _end, std::size_t{1} << 20, true);
    }
    quorlan::platform::prepareHeapForShortRun();
}

#if defined(__SANITIZE_ADDRESS__)
#define QUORLAN_FULL_TEARDOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLAN_FULL_TEARDOWN 1
#endif
#endif

// Ends the process with `code` once the entry has returned. By then every output file has been
// written, closed and renamed into place, and only memory is left: the run's caches and memos (in
// static and thread-local storage) and the large stack, which the kernel takes back with the
// process anyway. Taking them apart one by one cost a run about 4 million instructions, so only
// the standard streams are flushed, and the process ends without running destructors or exit
// handlers. Instrumented builds end normally, so that the leak checker sees the whole teardown.
int finish(int code) {
#ifdef QUORLAN_FULL_TEARDOWN
    return code;
#else
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ProcessConsole console;
    // What escapes the entry (a log file that cannot be opened) is reported here, never left to
    // std::terminate. The entry runs on a large stack, so deep but legal programs do not overflow it.
    try {
        return quorlan::platform::runWithLargeStack(
            [&] { return finish(quorlan::mainWithArgsAndExitCode(console, args)); });
    } catch (const std::exception& failure) {
        console.writeStderrLn(failure.what());
    } catch (...) {
        console.writeStderrLn("Unexpected internal failure.");
    }
    return finish(1);
}
