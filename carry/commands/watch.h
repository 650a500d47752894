// carry watch: polls its routes until stopped.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace carryhost {

// What runs the watch: a console, or the service control manager.
struct WatchHost {
    bool service = false;            // no console: its stop keys are not caught, nothing shown
    std::function<void()> running;   // the routes have started
    std::function<void()> stopping;  // a stop is under way: called at once, then about every
                                     // second until every route has finished its file
    std::string eventSource;         // the Windows event log's source for the watch's start,
                                     // stop, pauses and quarantines; empty: none
};

// Runs the watch with the arguments that follow "watch"; answers the exit status:
// 0 stopped with nothing left failing, 1 a file failed in this run and was not
// quarantined, 2 a bad command line, routes file or log file.
int RunWatch(const std::vector<std::string>& args, const WatchHost& host = {});

}  // namespace carryhost
