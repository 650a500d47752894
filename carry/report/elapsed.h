// Elapsed time and transfer rates, for the drains' progress lines and summaries.
#pragma once
#include <chrono>
#include <cstdint>

namespace carryhost {

using Clock = std::chrono::steady_clock;

// Seconds from `since` to now.
inline double SecondsSince(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Megabytes (10^6 bytes) a second; 0 when no time has passed.
inline double MegabytesPerSecond(uint64_t bytes, double seconds) {
    return seconds > 0 ? bytes / 1e6 / seconds : 0.0;
}

}  // namespace carryhost
