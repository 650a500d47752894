/*
 * Reads the arguments of carry replay, which come in two forms: one incoming directory, or a
 * routes file. The first form builds a single route here; the second only records the file's path,
 * and RunReplay then loads its routes into the same vector, so its loop works alike for both.
 */
#include "carry/commands/replay_options.h"

#include "carry/text/values.h"

namespace carryhost {

const char* ReplayUsageText() {
    return "usage: carry replay [--failed DIR] INCOMING\n"
           "       carry replay --routes FILE\n"
           "Moves each quarantined file of the failed directory (default INCOMING\\failed\\,\n"
           "its DUBL\\ folder included) back into its incoming directory and deletes its\n"
           "reason file; a running watch then takes it with a fresh count of attempts. A\n"
           "name the incoming directory already holds is left in the failed directory.\n"
           "  --routes FILE     every route of the routes file\n"
           "  --failed DIR      the quarantine directory of the command line's route\n"
           "Exit status: 0 every file went back, 1 some stayed, 2 bad command line or\n"
           "routes file.\n";
}

// The arguments begin after "replay", hence index 0. --help returns true before the form is
// checked, with no route set.
bool ParseReplayOptions(const std::vector<std::string>& args, ReplayOptions& o,
                        std::string& error, bool& help) {
    help = false;
    std::vector<std::string> positional;
    std::string failed;
    bool failedGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            // An empty value counts as missing, so an empty routesFile after the loop can only
            // mean that --routes was not given.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        } else if (arg == "--routes") {
            if (!value(o.routesFile)) return false;
        } else if (arg == "--failed") {
            if (!value(failed)) return false;
            failedGiven = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (!o.routesFile.empty()) {
        // --failed belongs to the command line's single route, so it is refused beside a routes
        // file just as a directory is.
        if (failedGiven || !positional.empty()) {
            error = "give the incoming directory or --routes FILE, not both";
            return false;
        }
        return true;
    }
    if (positional.size() != 1) {
        error = "give the incoming directory, or --routes FILE";
        return false;
    }
    Route route;
    route.name = "main";
    route.incoming = AsDirectory(positional[0]);
    // RunReplay appends file names and "DUBL\" straight to these paths, so they must end in a
    // separator.
    route.failed = failedGiven ? AsDirectory(failed) : DefaultFailedDirectory(route.incoming);
    // The default failed directory is longer than the incoming one, so an INCOMING just within the
    // limit can still be refused for it.
    if (route.incoming.size() > kMaxDirectory || route.failed.size() > kMaxDirectory) {
        error = "a directory is longer than " + std::to_string(kMaxDirectory) + " characters";
        return false;
    }
    o.routes.push_back(route);
    return true;
}

}  // namespace carryhost
