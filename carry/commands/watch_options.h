// The command line of carry watch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "carry/report/log_rotation.h"
#include "carry/route/route.h"

namespace carryhost {

struct WatchOptions {
    std::vector<Route> routes;   // the command line's route; empty with a routes file
    std::string routesFile;      // empty: the route comes from the command line
    uint32_t intervalMs = 2000;  // pause between polls
    std::string stopFile;        // a file whose appearance ends the watch; empty: none
    std::string logFile;         // events appended here; empty: no log
    LogRotation logRotation;     // the log's size and old files kept; size 0: not rotated
    std::string statusFile;      // rewritten after each poll; empty: none
    bool quiet = false;          // no event lines on the console
    bool dryRun = false;         // one poll of each route listed, nothing changed
    bool noClaims = false;       // transfer without claiming each file from other hosts
};

inline constexpr uint32_t kMinIntervalMs = 100;
inline constexpr uint32_t kMaxIntervalMs = 3600 * 1000;

// Parses the arguments that follow "watch"; false with `error` naming the option when
// the line is not usable. `help` is set for --help. With --routes the stop file defaults
// to the routes file's path with ".stop" added.
bool ParseWatchOptions(const std::vector<std::string>& args, WatchOptions& options,
                       std::string& error, bool& help);
// The usage text of carry watch.
const char* WatchUsageText();

}  // namespace carryhost
