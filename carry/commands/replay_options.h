// The command line of carry replay.
#pragma once
#include <string>
#include <vector>

#include "carry/route/route.h"

namespace carryhost {

struct ReplayOptions {
    std::vector<Route> routes;  // the command line's route; empty with a routes file
    std::string routesFile;     // empty: the route comes from the command line
};

// Parses the arguments that follow "replay"; false with `error` when the line is not
// usable. `help` is set for --help.
bool ParseReplayOptions(const std::vector<std::string>& args, ReplayOptions& options,
                        std::string& error, bool& help);
const char* ReplayUsageText();

}  // namespace carryhost
