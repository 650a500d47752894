#include "carry/commands/drain_once.h"

#include <algorithm>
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
#include "carry/route/name_rules.h"
#include "carry/text/library_text.h"
#include "carry/commands/options.h"
#include "carry/route/transfer_call.h"
#include "carry/route/worker_pool.h"
#include "carry/text/values.h"
#include "carrylib.h"
#include "platform/host/host_files.h"
#include "platform/host/stop_signal.h"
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
    uint64_t current = 0;  // moves that left their source (it was in the destination already)
    uint64_t stayed = 0;   // files the library does not take, left where they are
    uint64_t handedOut = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    // The files moved, by upper-cased name, with the size and time their listing gave: one
    // that a later listing shows unchanged kept its source.
    std::map<std::string, std::pair<uint64_t, uint64_t>> moved;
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

// A file left where it is, with the reason; under the totals' mutex.
void ReportStayed(const Options& o, Totals& totals, const std::string& utf8Name,
                  const std::string& reason) {
    ++totals.stayed;
    if (!o.quiet) std::printf("stays  %s: %s\n", utf8Name.c_str(), reason.c_str());
}

// One transfer of the listed file through the chosen export and the instance of `key`;
// prints its line. Every question about the file goes by the name it is listed under or
// is answered by the listing: under Wine a look-up of a name in another case, or of one
// that is gone, reads the whole directory.
void TransferOne(const Options& o, int32_t key, const TFileInfoRec& rec,
                 const carry::host::ListedName& listed, Totals& totals) {
    const Claim claim = totals.claims.Take(RecordName(rec));
    if (claim.state() == Claim::State::Elsewhere) return;  // another host's to transfer
    // Gone between the listing and the claim: another host has transferred it (a move
    // would find its copy current in the destination and say it moved it).
    auto gone = [&] {
        if (!claim.held() || !totals.claims.enabled() ||
            carry::host::IsFilePath(o.incoming + listed.ansi))
            return false;
        totals.claims.NoteOtherHost();
        return true;
    };
    if (totals.claims.OthersSeen() && gone()) return;
    const Transfer transfer = claim.held()
                                  ? TransferThroughLibrary(key, o, rec, listed.ansi, listed.size)
                                  : Transfer{};
    const std::string name = Shown(RecordName(rec));
    const uint64_t size = transfer.size;
    if (!transfer.delivered && gone()) return;
    if (!transfer.delivered) {
        const std::string message = claim.held() ? LibraryMessage(key) : claim.reason();
        std::lock_guard<std::mutex> hold(totals.mutex);
        ++totals.failures;
        std::printf("FAILED %s: %s\n", name.c_str(), message.c_str());
        ReportProgress(totals);
        return;
    }
    CarryString arc{};
    GetArcName(&arc, key);
    std::string line = std::string(o.move ? "moved  " : "copied ") + name + " (" +
                       std::to_string(size) + " bytes)";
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
    if (o.move) totals.moved[RecordName(rec)] = {listed.size, listed.lastWrite};
    if (!o.quiet) std::printf("%s\n", line.c_str());
    ReportProgress(totals);
}

// A listed file that a move delivered earlier in the drain, listed again with the size and
// time it had: the library found it in the destination already and could not delete it
// (its directory refuses the deletion, or it is the destination). It is told once and
// counted as current, not as moved.
void ReportKept(const Options& o, Totals& totals, const std::string& upper,
                const carry::host::ListedName& listed) {
    const auto it = totals.moved.find(upper);
    if (it == totals.moved.end() ||
        it->second != std::make_pair(listed.size, listed.lastWrite))
        return;
    totals.moved.erase(it);
    ++totals.current;
    if (!o.quiet)
        std::printf("current %s (%llu bytes) in the destination; the source stays (it was there "
                    "already, or its directory refused the deletion)\n",
                    listed.utf8.c_str(), static_cast<unsigned long long>(listed.size));
}

// The files of a listing of the incoming directory not taken up before, by upper-cased
// name. A name seen before that a move delivered and that is listed as it was kept its
// source (see ReportKept). A name the library cannot take or address (outside the code
// page, longer than a record, a device name, a trailing dot or space) never reaches it, nor
// an empty file: each is told once and counted among the files that stayed.
using Fresh = std::map<std::string, carry::host::ListedName>;
Fresh ListFresh(const Options& o, Totals& totals, std::set<std::string>& seen) {
    Fresh fresh;
    for (carry::host::ListedName& listed :
         carry::host::ListFileNames(o.incoming, SplitMasks(o.masks))) {
        const std::string upper = UpperName(listed);
        std::lock_guard<std::mutex> hold(totals.mutex);
        if (!seen.insert(upper).second) {
            ReportKept(o, totals, upper, listed);
            continue;
        }
        const char* reason = UntakeableReason(listed);
        if (reason == nullptr) reason = SettledSizeReason(listed.size);
        if (reason != nullptr) {
            ReportStayed(o, totals, listed.utf8, std::string(reason) + "; left where it is");
            continue;
        }
        fresh.emplace(upper, std::move(listed));
    }
    return fresh;
}

// Takes the record of one listed file through the instance of `key` and transfers it; a
// file the library does not take now is told as staying.
void TakeAndTransfer(const Options& o, int32_t key, const carry::host::ListedName& listed,
                     Totals& totals) {
    TFileInfoRec rec{};
    if (TakeListed(key, listed.ansi, rec)) {
        TransferOne(o, key, rec, listed, totals);
        return;
    }
    // Not ready: held open by another program, emptied, or gone since the listing (then
    // nothing is left to tell of).
    if (!carry::host::IsFilePath(o.incoming + listed.ansi)) return;
    std::lock_guard<std::mutex> hold(totals.mutex);
    ReportStayed(o, totals, listed.utf8,
                 "not ready (held open by another program, or emptied); left where it is");
}

bool StopAsked() { return carry::host::PendingStopSignal() != carry::host::StopSignal::None; }

// One worker: the files of each listing are taken from one scan of the library's through
// the drain's own instance (of a batch as large as the library takes, or --batch), which costs one
// listing of the directory for them all and hands each record out with its listed name;
// the files it does not hand out (a directory larger than the batch, a file not ready at
// the scan) are then taken one by one. The records of names not in the listing (refused
// names, files that came after it) are passed over: the next listing takes them up.
bool DrainOneByOne(const Options& o, Totals& totals) {
    std::set<std::string> seen;  // upper-cased names
    const CarryString masks = Str(o.masks);
    for (;;) {
        const Fresh fresh = ListFresh(o, totals, seen);
        if (fresh.empty()) return true;
        std::set<std::string> done;
        auto stopped = [&] {
            if (!StopAsked()) return false;
            totals.stayed += fresh.size() - done.size();
            return true;
        };
        SetCurrentMask(kKey, &masks);
        RescanSearchDirectory(kKey);
        // A scan queues at most a batch and one more; once a whole scan's worth brings
        // nothing new, the rest is taken one by one.
        const size_t batch = o.batchGiven ? o.batch : kMaxBatch;
        const size_t scanned = std::min(fresh.size(), batch + 1);
        for (size_t passedOver = 0; passedOver <= scanned;) {
            if (stopped()) return false;
            TFileInfoRec rec{};
            GetFirstFile(&rec, kKey);
            if (rec.NameLength == 0) break;
            const auto it = fresh.find(RecordName(rec));
            if (it == fresh.end() || !done.insert(it->first).second) {
                ++passedOver;  // a scan that brings nothing new ends the queue
                continue;
            }
            passedOver = 0;
            TransferOne(o, kKey, rec, it->second, totals);
        }
        for (const auto& [upper, listed] : fresh) {
            if (done.count(upper) != 0) continue;
            if (stopped()) return false;
            done.insert(upper);
            TakeAndTransfer(o, kKey, listed, totals);
        }
    }
}

// The drain. The incoming directory is listed, and its files are shared out in the order
// of their upper-cased names, each transferred by one worker through an instance of its
// own (one worker: see DrainOneByOne); listings are made until one brings no name not taken
// up before, so that a copy, whose sources stay, reaches every file however many there
// are. False when a stop was asked for.
bool DrainListed(const Options& o, Totals& totals) {
    if (o.workers <= 1) return DrainOneByOne(o, totals);
    WorkerPool pool(o.workers, kKey + 1, o.incoming);
    std::set<std::string> seen;  // upper-cased names
    for (;;) {
        const Fresh fresh = ListFresh(o, totals, seen);
        if (fresh.empty()) return true;
        std::vector<std::string> names;
        for (const auto& [upper, listed] : fresh) names.push_back(upper);
        pool.Drain(
            names,
            [&](const std::string& upper, const Worker& worker) {
                {
                    std::lock_guard<std::mutex> hold(totals.mutex);
                    ++totals.handedOut;
                }
                TakeAndTransfer(o, worker.key, fresh.at(upper), totals);
            },
            StopAsked);
        if (StopAsked()) {
            std::lock_guard<std::mutex> hold(totals.mutex);
            totals.stayed += names.size() - std::min<uint64_t>(totals.handedOut, names.size());
            return false;
        }
        totals.handedOut = 0;
    }
}

const char* StopName(carry::host::StopSignal signal) {
    switch (signal) {
        case carry::host::StopSignal::CtrlC: return "ctrl-c";
        case carry::host::StopSignal::CtrlBreak: return "ctrl-break";
        case carry::host::StopSignal::ConsoleClosed: return "console-closed";
        default: return "stop";
    }
}

// Prints the summary; answers the exit status: 0 only when every file listed was
// transferred.
int Summary(const Options& o, const Totals& totals, bool finished) {
    const double seconds = SecondsSince(totals.start);
    if (const uint64_t others = totals.claims.PassedOver(); others != 0)
        std::printf("%llu files claimed by other hosts were left to them\n",
                    static_cast<unsigned long long>(others));
    std::printf("%s %llu files (%llu already current), %llu bytes in %.2f s (%.1f MB/s), "
                "%llu failed, %llu stayed%s\n",
                o.move ? "moved" : "copied", static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.current),
                static_cast<unsigned long long>(totals.bytes), seconds,
                MegabytesPerSecond(totals.bytes, seconds),
                static_cast<unsigned long long>(totals.failures),
                static_cast<unsigned long long>(totals.stayed),
                finished ? ""
                         : (std::string("; stopped by ") +
                            StopName(carry::host::PendingStopSignal()) +
                            " after the files in hand")
                               .c_str());
    std::fflush(stdout);
    return finished && totals.failures == 0 && totals.stayed == 0 ? 0 : 1;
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

    // With one worker the drain's own instance scans each listing whole (DrainOneByOne),
    // unless a batch is given.
    InitFileLib(kKey, o.workers <= 1 && !o.batchGiven ? kMaxBatch : o.batch);
    const CarryString in = Str(o.incoming);
    if (!SetCurrentDirectory(kKey, &in)) {
        std::fprintf(stderr, "carry: no such directory: %s\n", Shown(o.incoming).c_str());
        CloseFileLib(kKey);
        return 2;
    }
    // A stop finishes the files in hand and hands out no more: the process never ends
    // inside a transfer, which would leave a copy under its temporary name.
    if (!carry::host::InstallStopHandler())
        std::fprintf(stderr, "carry: the console's stop keys are not caught\n");

    ProcessClaimPolicy().enabled = !o.noClaims;
    Totals totals(o.incoming);
    if (std::string why; !totals.claims.Ready(why))
        std::fprintf(stderr, "carry: %s; the files are transferred without claims, as one host "
                             "alone may\n", Shown(why).c_str());
    bool finished = false;
    try {
        finished = DrainListed(o, totals);
    } catch (const std::system_error&) {
        std::fprintf(stderr, "carry: cannot start the threads of %u workers\n",
                     static_cast<unsigned>(o.workers));
        CloseFileLib(kKey);
        return 2;
    }
    CloseFileLib(kKey);
    return Summary(o, totals, finished);
}

}  // namespace carryhost
