#include "carry/commands/drain_once.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "carry/report/elapsed.h"
#include "carry/route/claim.h"
#include "carry/route/dry_run.h"
#include "carry/route/fresh_records.h"
#include "carry/route/name_rules.h"
#include "carry/text/library_text.h"
#include "carry/commands/options.h"
#include "carry/route/transfer_call.h"
#include "carry/route/worker_pool.h"
#include "carry/text/values.h"
#include "carrylib.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

constexpr int32_t kKey = 0x43415259;  // any key of our own

// Names and paths are in the system's ANSI code page (the library's messages, in
// Windows-1251, are read by LibraryMessage); the console shows both in UTF-8.
std::string Shown(const std::string& ansi) { return carry::host::AnsiToUtf8(ansi); }

struct Totals {
    explicit Totals(const std::string& incoming) : claims(incoming) {}
    ClaimBook claims;      // the files this drain transfers, claimed from other hosts
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t failures = 0;
    uint64_t current = 0;  // moves that found the file already in the destination
    Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    std::mutex mutex;      // the workers share the counts and the console
};

// The progress line, at most every two seconds; under the totals' mutex.
void ReportProgress(Totals& totals) {
    if (SecondsSince(totals.lastProgress) < 2.0) return;
    totals.lastProgress = Clock::now();
    const double s = SecondsSince(totals.start);
    std::fprintf(stderr, "... %llu files, %.1f MB, %.1f MB/s, %llu failed\n",
                 static_cast<unsigned long long>(totals.files), totals.bytes / 1e6,
                 MegabytesPerSecond(totals.bytes, s),
                 static_cast<unsigned long long>(totals.failures));
}

// One transfer through the chosen export and the instance of `key`; prints its line.
// `listedName`: the name the file is listed under, when known (see TransferThroughLibrary).
bool TransferOne(const Options& o, int32_t key, const TFileInfoRec& rec, Totals& totals,
                 const std::string& listedName = {}) {
    const std::string name = Shown(RecordName(rec));
    if (const char* reserved = ReservedNameReason(RecordName(rec))) {
        std::lock_guard<std::mutex> hold(totals.mutex);
        std::printf("skipped %s: %s\n", name.c_str(), reserved);
        return true;
    }
    const Claim claim = totals.claims.Take(RecordName(rec));
    if (claim.state() == Claim::State::Elsewhere) return true;  // another host's to transfer
    // Gone between the listing and the claim: another host has transferred it (a move
    // would find its copy current in the destination and say it moved it).
    auto gone = [&] {
        if (!claim.held() || !totals.claims.enabled() ||
            carry::host::IsFilePath(o.incoming + (listedName.empty() ? RecordName(rec) : listedName)))
            return false;
        totals.claims.NoteOtherHost();
        return true;
    };
    if (totals.claims.OthersSeen() && gone()) return true;
    const Transfer transfer = claim.held() ? TransferThroughLibrary(key, o, rec, listedName)
                                           : Transfer{};
    const uint64_t size = transfer.size;
    if (!transfer.delivered && gone()) return true;
    if (!transfer.delivered) {
        const std::string message = claim.held() ? LibraryMessage(key) : claim.reason();
        std::lock_guard<std::mutex> hold(totals.mutex);
        ++totals.failures;
        std::printf("FAILED %s: %s\n", name.c_str(), message.c_str());
        ReportProgress(totals);
        return false;
    }
    CarryString arc{};
    GetArcName(&arc, key);
    // A move that leaves its source found the destination already holding the file, or
    // made its copies and could not delete the source (a directory that refuses it).
    const bool kept = o.move && IsFileExists(key, rec) == 0;
    std::string line = std::string(kept ? "current " : o.move ? "moved  " : "copied ") + name +
                       " (" + std::to_string(size) + " bytes)";
    if (kept)
        line += " in the destination; the source stays (it was there already, or its "
                "directory refused the deletion)";
    if (arc.Length != 0) line += " -> " + Shown(Text(arc));
    if (o.compare) {
        CarryString arcFile{};
        GetArcFileName(&arcFile, key);
        if (arc.Length != 0 || arcFile.Length != 0)
            line += " [archive copy: " + Shown(Text(arc)) + Shown(Text(arcFile)) + "]";
    }
    std::lock_guard<std::mutex> hold(totals.mutex);
    ++totals.files;
    totals.bytes += size;
    if (kept) ++totals.current;
    if (!o.quiet) std::printf("%s\n", line.c_str());
    ReportProgress(totals);
    return true;
}

// The drain with more than one worker. The incoming directory is listed, and its files
// are shared out in the order of their upper-cased names, each transferred by one worker
// through an instance of its own; listings are made until one brings no name not taken
// up before. A name that the code page cannot hold never reaches the library, as in the
// library's own listing; one longer than a record holds cannot be transferred.
void DrainWithWorkers(const Options& o, Totals& totals) {
    WorkerPool pool(o.workers, kKey + 1, o.incoming);
    const std::vector<std::string> masks = SplitMasks(o.masks);
    std::set<std::string> seen;  // upper-cased names
    for (;;) {
        std::map<std::string, std::string> fresh;  // upper-cased name -> listed name
        for (const carry::host::ListedName& listed : carry::host::ListFileNames(o.incoming, masks)) {
            if (!listed.ansiHolds) continue;
            const std::string upper = carry::host::UpperAnsi(listed.ansi);
            if (!seen.insert(upper).second) continue;
            if (upper.size() > sizeof(TFileInfoRec::Name)) {
                std::lock_guard<std::mutex> hold(totals.mutex);
                ++totals.failures;
                std::printf("FAILED %s: longer than the 30 characters of a record\n",
                            listed.utf8.c_str());
                continue;
            }
            fresh[upper] = listed.ansi;
        }
        if (fresh.empty()) return;
        std::vector<std::string> names;
        for (const auto& [upper, listedName] : fresh) names.push_back(listedName);
        pool.Drain(
            names,
            [&](const std::string& name, const Worker& worker) {
                TFileInfoRec rec{};
                if (TakeListed(worker.key, name, rec)) TransferOne(o, worker.key, rec, totals, name);
            },
            [] { return false; });
    }
}

// Prints the summary; answers the exit status.
int Summary(const Options& o, const Totals& totals) {
    const double seconds = SecondsSince(totals.start);
    if (const uint64_t others = totals.claims.PassedOver(); others != 0)
        std::printf("%llu files claimed by other hosts were left to them\n",
                    static_cast<unsigned long long>(others));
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
    if (o.dryRun) {
        // The drain takes every file the library sees: no settle time, no exclude masks.
        Route route;
        static_cast<DrainSettings&>(route) = o;
        route.settleMs = 0;
        route.exclude.clear();
        const PollPlan plan = PlanPoll(route);
        for (const std::string& line : PlanLines(route, plan)) std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        const bool noIncoming = !plan.missing.empty() && plan.missing[0].rfind("incoming ", 0) == 0;
        return noIncoming ? 2 : 0;
    }

    InitFileLib(kKey, o.batch);
    const CarryString in = Str(o.incoming), mask = Str(o.masks);
    if (!SetCurrentDirectory(kKey, &in)) {
        std::fprintf(stderr, "carry: no such directory: %s\n", Shown(o.incoming).c_str());
        CloseFileLib(kKey);
        return 2;
    }
    SetCurrentMask(kKey, &mask);

    ProcessClaimPolicy().enabled = !o.noClaims;
    Totals totals(o.incoming);
    if (std::string why; !totals.claims.Ready(why)) {
        std::fprintf(stderr, "carry: %s (--no-claims drains without claims, for one host alone)\n",
                     Shown(why).c_str());
        CloseFileLib(kKey);
        return 2;
    }
    if (o.workers > 1) {
        try {
            DrainWithWorkers(o, totals);
        } catch (const std::system_error&) {
            std::fprintf(stderr, "carry: cannot start the threads of %u workers\n",
                         static_cast<unsigned>(o.workers));
            CloseFileLib(kKey);
            return 2;
        }
        CloseFileLib(kKey);
        return Summary(o, totals);
    }
    RescanSearchDirectory(kKey);

    // Each name is handed to the library once (see FreshRecords).
    FreshRecords records(kKey);
    TFileInfoRec rec{};
    std::string name;
    while (records.Next(rec, name)) TransferOne(o, kKey, rec, totals);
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
    return Summary(o, totals);
}

}  // namespace carryhost
