// One route of a watch: its library instance, its polls, its failures and quarantine.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "carry/route/attempts.h"
#include "carry/route/destination_probe.h"
#include "carry/report/event_log.h"
#include "carry/route/route.h"
#include "carry/report/route_stats.h"
#include "carry/route/settle.h"
#include "carrylib.h"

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

class RouteWatch {
public:
    // Registers the route's library instance under `key`.
    RouteWatch(const Route& route, int32_t key, EventLog& log, WatchTotals& totals);
    ~RouteWatch();  // closes the instance
    RouteWatch(const RouteWatch&) = delete;
    RouteWatch& operator=(const RouteWatch&) = delete;

    // Drains the route once; `stop` is asked after each file, and a true answer ends the
    // poll with the file in hand finished. Only files that have settled and match no
    // exclude mask are taken. A transfer that fails while a destination is unavailable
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
    // While paused: probes the destinations; true (with the `resumed` event) once they
    // are available again.
    bool Resumed();
    bool Excluded(const std::string& upperName) const;
    // Transfers one file; false when the route paused on it.
    bool TransferOne(const TFileInfoRec& rec);
    void PauseOn(const Outage& outage, const std::string& ansiName, uint64_t size,
                 const std::string& message);
    // Leaves a file that the destinations have no room for where it is, while the route
    // goes on with the others; logged once for each size of the file.
    void WaitForRoom(const std::string& ansiName, uint64_t size, const Outage& room);
    void UpdateWaiting(bool paused);
    std::vector<Field> DirectoryFields() const;
    void Quarantine(const TFileInfoRec& rec, const std::string& name, uint64_t size);
    std::vector<Field> FileFields(const std::string& name, uint64_t size) const;

    Route route_;
    int32_t key_;
    EventLog& log_;
    WatchTotals& totals_;
    AttemptBook attempts_;
    std::map<std::string, Stamp> leftBehind_;  // delivered, yet still in the incoming dir
    std::set<std::string> missing_;            // directories reported missing
    std::vector<Untakeable> untakeable_;
    bool batchWarned_ = false;
    std::vector<std::string> exclude_;    // upper-cased masks
    SettleBook settle_;
    std::set<std::string> eligible_;      // upper-cased names of the last listing, not excluded
    std::set<std::string> handled_;       // delivered or quarantined in this poll
    std::optional<Pause> pause_;
    std::map<std::string, uint64_t> noRoom_;  // files waiting for room, by their logged size
    RouteStatsBox stats_;
};

}  // namespace carryhost
