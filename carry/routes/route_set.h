// The routes of a watch, each on its own thread, as a routes file that may change lays
// them out: routes start, finish and restart while the others go on.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "carry/report/event_log.h"
#include "carry/route/route_thread.h"
#include "carry/routes/routes_reload.h"
#include "carry/report/status_text.h"

namespace carryhost {

class RouteSet {
public:
    RouteSet(EventLog& log, uint32_t intervalMs) : log_(log), intervalMs_(intervalMs) {}
    // Finishes every route (the file in hand first) and closes their instances.
    ~RouteSet() = default;

    // Starts the routes of the start, each logged as a `route` event.
    void Start(const std::vector<Route>& routes);
    // Lays the routes out anew: removed and changed routes finish their file in hand and
    // stop, added ones start, and changed ones start again once their old run has stopped.
    void Apply(const RoutesChange& change);
    // Closes the routes that have stopped since the last call (each logged as `retired`)
    // and starts the routes waiting for that, or for a thread. Called every 0.1 s.
    void Reap();

    // Asks every route to stop after the file in hand; does not wait.
    void FinishAll();
    // True once every route's thread has done its last poll.
    bool AllFinished() const;

    // Closes every route's instance, once AllFinished().
    void Close();

    // The counts of every route, those that have stopped included. Once AllFinished().
    WatchTotals Totals() const;
    // The counters of each route in use, as they stand; its thread may be running.
    std::vector<NamedStats> Snapshots() const;

    // A file of a route in use whose last attempt failed and that is still there.
    struct StillFailing {
        std::string route;
        std::string name;     // UTF-8
        std::string message;  // the library's last message, UTF-8
    };
    // Such files, route by route, once AllFinished().
    std::vector<StillFailing> Failing() const;
    // The summary's line for each file of a route in use that the library cannot take by
    // its name. Once AllFinished().
    std::vector<std::string> UnnamableLines() const;
    // The summary's line for each route in use that is paused on an unavailable directory.
    // Once AllFinished().
    std::vector<std::string> PausedLines() const;

private:
    struct Retiring {
        std::unique_ptr<RouteThread> thread;
        const char* reason;  // "removed" or "changed"
    };

    bool Running(const std::string& name) const;
    void Retire(const std::string& name, const char* reason);
    void StartWaiting();

    EventLog& log_;
    uint32_t intervalMs_;
    int32_t nextKey_ = 0x43415700;  // each start takes keys of its own (RouteKeyCount)
    std::vector<std::unique_ptr<RouteThread>> running_;
    std::vector<Retiring> retiring_;  // asked to stop, not yet stopped
    std::vector<Route> waiting_;      // to start: their old run is stopping, or no thread could start
    WatchTotals retired_;             // counts of the routes that have stopped
    std::set<std::string> noThread_;  // lower-cased names told that no thread could start
};

// Adds the counts of `more` to `sum`.
void AddTotals(WatchTotals& sum, const WatchTotals& more);

}  // namespace carryhost
