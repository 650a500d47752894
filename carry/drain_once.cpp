#include "carry/drain_once.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "carry/elapsed.h"
#include "carry/fresh_records.h"
#include "carry/library_text.h"
#include "carry/options.h"
#include "carry/transfer_call.h"
#include "carrylib.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

constexpr int32_t kKey = 0x43415259;  // any key of our own

// Names and paths are in the system's ANSI code page (the library's messages, in
// Windows-1251, are read by LibraryMessage); the console shows both in UTF-8.
std::string Shown(const std::string& ansi) { return carry::host::AnsiToUtf8(ansi); }

struct Totals {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t failures = 0;
    uint64_t current = 0;  // moves that found the file already in the destination
};

// One transfer through the chosen export; prints its line.
bool TransferOne(const Options& o, const TFileInfoRec& rec, Totals& totals) {
    const Transfer transfer = TransferThroughLibrary(kKey, o, rec);
    const std::string name = Shown(RecordName(rec));
    const uint64_t size = transfer.size;
    if (!transfer.delivered) {
        ++totals.failures;
        std::printf("FAILED %s: %s\n", name.c_str(), LibraryMessage(kKey).c_str());
        return false;
    }
    ++totals.files;
    totals.bytes += size;
    CarryString arc{};
    GetArcName(&arc, kKey);
    // A move that leaves its source found the destination already holding the file, or
    // could not delete the source (a directory that refuses it).
    const bool kept = o.move && IsFileExists(kKey, rec) == 0;
    std::string line = std::string(kept ? "current " : o.move ? "moved  " : "copied ") + name +
                       " (" + std::to_string(size) + " bytes)";
    if (kept) {
        line += " in the destination; the source stays (it was there already, or its "
                "directory refused the deletion)";
        ++totals.current;
    }
    if (arc.Length != 0) line += " -> " + Shown(Text(arc));
    if (o.compare) {
        CarryString arcFile{};
        GetArcFileName(&arcFile, kKey);
        if (arc.Length != 0 || arcFile.Length != 0)
            line += " [archive copy: " + Shown(Text(arc)) + Shown(Text(arcFile)) + "]";
    }
    if (!o.quiet) std::printf("%s\n", line.c_str());
    return true;
}

}  // namespace

int RunDrainOnce(int argc, char** argv) {
    Options o;
    std::string error;
    bool help = false;
    if (!ParseOptions(argc, argv, o, error, help)) {
        std::fprintf(stderr, "carry: %s\nSee carry --help.\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }

    InitFileLib(kKey, o.batch);
    const CarryString in = Str(o.incoming), mask = Str(o.masks);
    if (!SetCurrentDirectory(kKey, &in)) {
        std::fprintf(stderr, "carry: no such directory: %s\n", Shown(o.incoming).c_str());
        CloseFileLib(kKey);
        return 2;
    }
    SetCurrentMask(kKey, &mask);
    RescanSearchDirectory(kKey);

    // Each name is handed to the library once (see FreshRecords).
    FreshRecords records(kKey);
    Totals totals;
    const auto start = Clock::now();
    auto lastProgress = start;
    TFileInfoRec rec{};
    std::string name;
    while (records.Next(rec, name)) {
        TransferOne(o, rec, totals);
        if (SecondsSince(lastProgress) >= 2.0) {
            lastProgress = Clock::now();
            const double s = SecondsSince(start);
            std::fprintf(stderr, "... %llu files, %.1f MB, %.1f MB/s, %llu failed\n",
                         static_cast<unsigned long long>(totals.files), totals.bytes / 1e6,
                         MegabytesPerSecond(totals.bytes, s),
                         static_cast<unsigned long long>(totals.failures));
        }
    }
    const double seconds = SecondsSince(start);
    // Every scan starts again from the first name, so files that stay behind can hide
    // the rest of a directory larger than one batch.
    if (records.Cycled()) {
        const std::set<std::string>& seen = records.Seen();
        const int32_t ready = GetFilesCount(kKey);
        if (ready > static_cast<int32_t>(seen.size()))
            std::fprintf(stderr,
                         "carry: %d ready files were not reached: the files left behind fill "
                         "every batch; raise --batch above %d\n",
                         static_cast<int>(ready - static_cast<int32_t>(seen.size())), ready);
    }
    CloseFileLib(kKey);

    std::printf("%s %llu files (%llu already current), %llu bytes in %.2f s (%.1f MB/s), "
                "%llu failed\n",
                o.move ? "moved" : "copied", static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.current),
                static_cast<unsigned long long>(totals.bytes), seconds,
                MegabytesPerSecond(totals.bytes, seconds),
                static_cast<unsigned long long>(totals.failures));
    std::fflush(stdout);
    return totals.failures == 0 ? 0 : 1;
}

}  // namespace carryhost
