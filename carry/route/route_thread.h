// One route of a watch polled on a thread of its own, so that a long transfer on one route
// holds up no other; it polls when its incoming directory changes, when a file is due to
// settle, and at the interval.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "carry/report/event_log.h"
#include "carry/route/route_watch.h"

namespace carryhost {

class RouteThread {
public:
    // Registers the route's library instance under `key` on the calling thread, then polls
    // the route on a new thread (see PollWait), at least every `intervalMs`, until Finish(). Throws std::system_error
    // when no thread can be started (the instance is closed again).
    RouteThread(const Route& route, int32_t key, EventLog& log, uint32_t intervalMs);
    // Finishes the route (the file in hand first) and closes its instance on the calling
    // thread.
    ~RouteThread();
    RouteThread(const RouteThread&) = delete;
    RouteThread& operator=(const RouteThread&) = delete;

    // Asks the route to stop after the file in hand; does not wait.
    void Finish() { finish_ = true; }
    // True once the route's thread has done its last poll.
    bool Finished() const { return finished_; }
    // Waits for the route's thread to end (after Finish()); the calls below then read
    // what it left.
    void Join();

    const Route& route() const { return watch_->route(); }
    const RouteWatch& watch() const { return *watch_; }
    // The route's counts; read them once the thread has ended.
    const WatchTotals& totals() const { return totals_; }

private:
    void Run();

    WatchTotals totals_;
    std::unique_ptr<RouteWatch> watch_;
    uint32_t intervalMs_;
    std::atomic<bool> finish_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace carryhost
