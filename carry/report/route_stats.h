// The counters of one route that the status file shows. The route updates them as it
// works; a status writer reads a snapshot, which the box guards, so the route may run on
// a thread of its own.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace carryhost {

// Files that stay in the incoming directory while nothing the watch does will move them
// on, by why.
struct StuckFiles {
    uint64_t nameTooLong = 0;  // longer than a record's 30 characters
    uint64_t unnamable = 0;    // not to be named in the ANSI code page
    uint64_t failing = 0;      // the last attempt failed, not yet quarantined
    uint64_t noRoom = 0;       // too large for the room the destinations have left
    uint64_t refusedName = 0;  // a device name, or a name ending in a dot or a space
    uint64_t empty = 0;        // settled empty: the library takes no empty file
};

// The upper bounds, in seconds, of the buckets of the arrival-to-delivery times; the last
// bucket (+Inf) takes the rest.
inline constexpr std::array<double, 14> kDeliveryBucketBounds = {
    0.25, 0.5, 1, 1.25, 1.5, 2, 3, 5, 10, 30, 60, 300, 900, 3600};

// How long files took from their arrival in the incoming directory to their delivery.
struct DeliveryTimes {
    std::array<uint64_t, kDeliveryBucketBounds.size() + 1> buckets{};  // not cumulative
    double sum = 0;      // seconds
    uint64_t count = 0;

    void Add(double seconds) {
        size_t b = 0;
        while (b < kDeliveryBucketBounds.size() && seconds > kDeliveryBucketBounds[b]) ++b;
        ++buckets[b];
        sum += seconds;
        ++count;
    }
};

struct RouteStats {
    uint64_t deliveredFiles = 0;   // moved or copied (not those found already current)
    uint64_t deliveredBytes = 0;
    uint64_t failedAttempts = 0;   // failures of the file itself, those counted to quarantine
    uint64_t quarantined = 0;
    uint64_t waiting = 0;          // files seen at the last poll and not yet delivered
    bool paused = false;           // a destination is unavailable, or a directory missing
    double lastDelivery = 0;       // Unix seconds of the last delivery; 0: none yet
    StuckFiles stuck;              // as the last poll found them
    DeliveryTimes deliveryTimes;   // of the files delivered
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
