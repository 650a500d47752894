// One route of a watch: its library instance, its polls, its failures and quarantine.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "carry/attempts.h"
#include "carry/event_log.h"
#include "carry/route.h"
#include "carrylib.h"

namespace carryhost {

struct WatchTotals {
    uint64_t moved = 0;
    uint64_t copied = 0;
    uint64_t current = 0;      // found already in the destination; the source stays
    uint64_t bytes = 0;        // real sizes of the files transferred
    uint64_t failures = 0;     // failed attempts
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
    // poll with the file in hand finished.
    void Poll(const std::function<bool()>& stop);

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

    bool DirectoriesPresent();
    void ReportUntakeable();
    void TransferOne(const TFileInfoRec& rec);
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
};

}  // namespace carryhost
