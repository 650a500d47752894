// One route of a watch: its library instance, its polls, its failures and quarantine.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "carry/route/attempts.h"
#include "carry/route/claim.h"
#include "carry/route/destination_probe.h"
#include "carry/report/event_log.h"
#include "carry/route/route.h"
#include "carry/report/route_stats.h"
#include "carry/route/settle.h"
#include "carry/route/worker_pool.h"
#include "carrylib.h"
#include "platform/host/wide_names.h"

namespace carryhost {

struct WatchTotals {
    uint64_t moved = 0;
    uint64_t copied = 0;
    uint64_t current = 0;      // found already in the destination; the source stays
    uint64_t bytes = 0;        // real sizes of the files transferred
    uint64_t failures = 0;     // failed attempts of the files' own faults
    uint64_t quarantined = 0;
    double transferSeconds = 0;
};

// How many keys a route takes from its own on: its instance's, then one for each worker
// when it has more than one.
inline int32_t RouteKeyCount(const Route& route) {
    return route.workers > 1 ? 1 + static_cast<int32_t>(route.workers) : 1;
}

class RouteWatch {
public:
    // Registers the route's library instance under `key`, and with more than one worker
    // an instance for each worker under the keys after it (see RouteKeyCount). Throws
    // std::system_error when a worker's thread cannot be started (every instance closed).
    RouteWatch(const Route& route, int32_t key, EventLog& log, WatchTotals& totals);
    ~RouteWatch();  // ends the workers and closes the instances
    RouteWatch(const RouteWatch&) = delete;
    RouteWatch& operator=(const RouteWatch&) = delete;

    // Drains the route once; `stop` is asked after each file, and a true answer ends the
    // poll with the file in hand finished (with workers: every worker's). Only files that
    // have settled and match no exclude mask are taken. One worker takes the files in the
    // library's order; more share the files listed, each transferred by one of them. A transfer that fails while a destination is unavailable
    // pauses the route: later polls probe the destinations and drain once they are back.
    void Poll(const std::function<bool()>& stop);
    // Seconds until a file of the last listing that has not settled will have (0: one has
    // by now); nothing when none is waiting to settle.
    std::optional<double> NextSettleIn() const;
    // The outage the route is paused on, or null.
    const Outage* PausedOn() const { return pause_ ? &pause_->outage : nullptr; }
    // The route's counters as they stand, for the status file.
    RouteStats Stats() const { return stats_.Snapshot(); }

    const Route& route() const { return route_; }
    // Files whose last attempt failed and that are still in the incoming directory.
    std::vector<std::string> Failing() const;
    const FailureRecord* FailureOf(const std::string& name) const { return attempts_.Find(name); }
    // A file the library cannot take by its name; it stays where it is.
    struct Untakeable {
        std::string name;    // UTF-8
        const char* reason;  // why the library cannot take it
    };
    // Such files in the incoming directory at the last poll, in listing order.
    const std::vector<Untakeable>& Untakeables() const { return untakeable_; }

private:
    struct Stamp {
        int32_t size;
        uint32_t time;
        bool operator==(const Stamp&) const = default;
    };

    // A pause of the route: the destination found unavailable after a failed transfer.
    struct Pause {
        Outage outage;
        std::string ansiName;  // the file whose transfer failed
        uint64_t size;         // its size, which the destination must have room for
        double since;          // monotonic seconds
    };

    bool DirectoriesPresent();
    // Lists the incoming directory: reports the names the library cannot take, and
    // records which files are eligible (not excluded) and which have settled.
    void ListIncoming();
    // Notes a listed file that a move of the last poll left in place (see moved_).
    void NoteKeptSource(const std::string& upper, const carry::host::ListedName& listed);
    // While paused: probes the destinations; true (with the `resumed` event) once they
    // are available again.
    bool Resumed();
    bool Excluded(const std::string& upperName) const;
    // The library instance a transfer goes through, and the worker it is (0: the route's
    // own instance, when it has one worker).
    struct Hand {
        int32_t key;
        uint32_t worker;
    };
    // Drains the listed files that have settled through the route's workers.
    void DrainWithWorkers(const std::function<bool()>& stop);
    // A worker's turn with one listed file: takes its record through the worker's
    // instance and transfers it unless it is left behind unchanged or has not settled.
    void TakeAndTransfer(const std::string& listedName, const Worker& worker);
    // Transfers one file; false when the route paused on it.
    bool TransferOne(const TFileInfoRec& rec, const Hand& hand);
    void PauseOn(const Outage& outage, const std::string& ansiName, uint64_t size,
                 const std::string& message, const Hand& hand);
    bool Paused() const;
    // Leaves a file that the destinations have no room for where it is, while the route
    // goes on with the others; logged once for each size of the file.
    void WaitForRoom(const std::string& ansiName, uint64_t size, const Outage& room,
                     const Hand& hand);
    void UpdateWaiting(bool paused);
    std::vector<Field> DirectoryFields() const;
    void Quarantine(const TFileInfoRec& rec, const std::string& name, uint64_t size,
                    const Hand& hand);
    std::vector<Field> FileFields(const std::string& name, uint64_t size) const;
    // Writes a file's event, with the worker that transferred it when the route has more
    // than one.
    void LogFile(const char* event, std::vector<Field> fields, const Hand& hand);
    // The progress line of a poll, at most every two seconds; under `book_`.
    void ReportProgress();

    // A listed file the library can take, by its upper-cased name.
    struct Listed {
        std::string ansi;  // as listed
        uint64_t size;
        uint64_t lastWrite;
    };
    // Where the progress of the poll under way stands.
    struct Progress {
        std::chrono::steady_clock::time_point start, last;
        uint64_t files = 0, bytes = 0, failures = 0;  // the totals when the poll started
    };

    Route route_;
    int32_t key_;
    EventLog& log_;
    // Guards what the workers share: the totals, the books of attempts and of files left
    // behind or handled, the pause and the progress. The route's thread reads them
    // between drains, when no worker runs.
    mutable std::mutex book_;
    WatchTotals& totals_;
    AttemptBook attempts_;
    std::map<std::string, Stamp> leftBehind_;  // delivered, yet still in the incoming dir
    // The files moved since the last listing, with their record's and listing's size and
    // time: one listed again unchanged kept its source.
    struct Moved {
        Stamp stamp;
        uint64_t size;
        uint64_t lastWrite;
    };
    std::map<std::string, Moved> moved_;
    std::set<std::string> missing_;            // directories reported missing
    std::vector<Untakeable> untakeable_;
    bool batchWarned_ = false;  // the last poll warned that files were not reached
    std::vector<std::string> exclude_;    // upper-cased masks
    SettleBook settle_;
    std::set<std::string> eligible_;      // upper-cased names of the last listing, not excluded
    std::set<std::string> handled_;       // delivered or quarantined in this poll
    std::map<std::string, Listed> listed_;  // the eligible files of the last listing
    // The listing's size and time of each file left behind by a worker's delivery, which
    // spares the worker a look at it while it stays unchanged.
    std::map<std::string, std::pair<uint64_t, uint64_t>> leftListed_;
    std::optional<Pause> pause_;
    Progress progress_;
    std::map<std::string, uint64_t> noRoom_;  // files waiting for room, by their logged size
    RouteStatsBox stats_;
    ClaimBook claims_;  // the files the route transfers, claimed from other hosts
    std::unique_ptr<WorkerPool> workers_;  // with more than one worker; last, ended first
};

}  // namespace carryhost
