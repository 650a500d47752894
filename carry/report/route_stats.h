// The counters of one route that the status file shows. The route updates them as it
// works; a status writer reads a snapshot, which the box guards, so the route may run on
// a thread of its own.
#pragma once
#include <cstdint>
#include <mutex>

namespace carryhost {

struct RouteStats {
    uint64_t deliveredFiles = 0;   // moved or copied (not those found already current)
    uint64_t deliveredBytes = 0;
    uint64_t failedAttempts = 0;   // failures of the file itself, those counted to quarantine
    uint64_t quarantined = 0;
    uint64_t waiting = 0;          // files seen at the last poll and not yet delivered
    bool paused = false;           // a destination is unavailable, or a directory missing
    double lastDelivery = 0;       // Unix seconds of the last delivery; 0: none yet
};

class RouteStatsBox {
public:
    template <typename Change>
    void Update(Change change) {
        std::lock_guard<std::mutex> hold(mutex_);
        change(stats_);
    }
    RouteStats Snapshot() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return stats_;
    }

private:
    mutable std::mutex mutex_;
    RouteStats stats_;
};

}  // namespace carryhost
