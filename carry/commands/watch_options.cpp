/*
 * Turns the words after "watch" into a filled WatchOptions or into one error text. A single pass
 * over the arguments writes the settings of the whole watch straight into the caller's options and
 * gathers those of the command line's route in a local Route, with the plain directories set aside
 * in order. Checks that depend on several options wait until the pass is over, so the order of
 * those options does not matter. Then either a routes file was named and the local route is
 * dropped, or the route is completed from exactly two directories and added.
 */
#include "carry/commands/watch_options.h"

#include "carry/text/values.h"

namespace carryhost {

// The ranges and defaults are written out by hand here, so a changed constant or field default
// must be changed in this text too: "0.1 to 3600" stands for kMinIntervalMs and kMaxIntervalMs,
// "default 2" for intervalMs = 2000.
const char* WatchUsageText() {
    return "usage: carry watch [options] INCOMING DEST\n"
           "       carry watch [options] --routes FILE\n"
           "Polls until stopped: each route, on a thread of its own, drains its directory\n"
           "when it changes, when a file is due to settle, and at least every interval.\n"
           "  --routes FILE     the routes, one [section] each (docs/carry.md); read again at\n"
           "                    each interval, a changed file's routes are taken up once it\n"
           "                    reads the same and was last written two intervals ago\n"
           "  --interval SEC    longest pause between polls, 0.1 to 3600 seconds (default 2)\n"
           "  --stop-file PATH  the watch ends when this file appears (default: FILE.stop\n"
           "                    with --routes, none otherwise); carry deletes it then\n"
           "  --log FILE        append one line per event to FILE (UTF-8)\n"
           "  --log-size SIZE   rotate the log once it would pass SIZE (e.g. 10MB; from 1KB):\n"
           "                    FILE becomes FILE.1, FILE.1 becomes FILE.2, ... (default: never)\n"
           "  --log-keep N      old log files kept, 1 to 999 (default 5)\n"
           "  --status FILE     at each interval, rewrite FILE with the routes' counters in the\n"
           "                    Prometheus text format (name it *.prom for a textfile collector)\n"
           "  --quiet           no event lines on the console, only progress and summary\n"
           "  --dry-run         list what one poll of each route would do with each file\n"
           "                    (deliver, wait-settle, exclude, refuse, wait-room) and stop;\n"
           "                    no file, directory, log or status file is touched\n"
           "  --no-claims       do not claim each file in INCOMING\\.carry-claims\\ first; for\n"
           "                    directories that this host alone drains (docs/carry.md)\n"
           "The route of the command line takes carry's options (--mask, --batch,\n"
           "--second, --stage, --move, --dubl, --second-dubl, --compare, --workers) and:\n"
           "  --attempts N      failures in a row before a file is quarantined, 1 to 1000\n"
           "                    (default 3)\n"
           "  --failed DIR      quarantine directory (default INCOMING\\failed\\); none: a\n"
           "                    failing file stays and is retried\n"
           "  --settle SEC      take a file once its size and time stayed the same this long,\n"
           "                    0 to 3600 seconds (default 1; 0: at once)\n"
           "  --exclude LIST    comma-separated masks never taken (default .*, *.tmp, *.part,\n"
           "                    *.partial, ~*, *.reason.txt; \"\" takes every file)\n"
           "A destination that is missing, full or refusing writes pauses the route until it\n"
           "is back; only a file's own faults count toward its quarantine.\n"
           "Ctrl-C, Ctrl-Break, closing the console or the stop file end the watch after the\n"
           "file in hand.\n"
           "Exit status: 0 stopped with nothing left failing, 1 a file failed and was not\n"
           "quarantined, 2 bad command line or routes file.\n";
}

// Expects options that still hold their defaults: the switches are only ever turned on, and the
// route is added to whatever `routes` holds. On false the options may be half filled, because
// values are stored as they are read. An option given twice keeps its last value.
bool ParseWatchOptions(const std::vector<std::string>& args, WatchOptions& o, std::string& error,
                       bool& help) {
    help = false;
    Route route;
    std::vector<std::string> positional;
    std::string routeOption;  // the first route option given, for the error with --routes
    bool failedGiven = false;
    bool stopGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // The reference stays on the option's own element when value() moves i on, so the error
        // texts name the option and not its value.
        const std::string& arg = args[i];
        std::string v;
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // again. With "--interval 0.5 in out", i goes from 0 to 1 here and the loop goes on at 2
        // with "in". The value is taken even if it starts with a dash.
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        auto directory = [&](std::string& out) {
            if (!value()) return false;
            if (v.empty()) {
                error = arg + " needs a directory";
                return false;
            }
            // The limit is applied to the form AsDirectory returns, as that is what gets stored,
            // not to the text as typed.
            out = AsDirectory(v);
            if (out.size() > kMaxDirectory) {
                error = arg + " is longer than " + std::to_string(kMaxDirectory) + " characters";
                return false;
            }
            return true;
        };
        // Options that describe a route rather than the watch. A new one must be added here as
        // well as in the chain below; otherwise it would be accepted beside --routes and its value
        // lost with the local route.
        const bool routeOpt = arg == "--mask" || arg == "--batch" || arg == "--second" ||
                              arg == "--stage" || arg == "--move" || arg == "--dubl" ||
                              arg == "--second-dubl" || arg == "--compare" ||
                              arg == "--attempts" || arg == "--failed" ||
                              arg == "--settle" || arg == "--exclude" || arg == "--workers";
        if (routeOpt && routeOption.empty()) routeOption = arg;
        // Ends the parse at once with true, skipping the remaining arguments and the final checks,
        // so the caller must look at `help` before using the options. A bad argument further left
        // is still reported first.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        } else if (arg == "--routes") {
            if (!value()) return false;
            if (v.empty()) {
                error = "--routes needs a file";
                return false;
            }
            o.routesFile = v;
        } else if (arg == "--interval") {
            if (!value()) return false;
            // The limits are in milliseconds, the option in seconds: 0.1 is kMinIntervalMs = 100,
            // and 3600 is kMaxIntervalMs = 3600000.
            if (!ParseSeconds(v, kMinIntervalMs, kMaxIntervalMs, o.intervalMs)) {
                error = "--interval takes seconds from 0.1 to 3600, not \"" + v + "\"";
                return false;
            }
        } else if (arg == "--stop-file") {
            if (!value()) return false;
            o.stopFile = v;
            // Remembered apart from the value, so that an empty path given on purpose with
            // --routes means no stop file instead of bringing the default back.
            stopGiven = true;
        } else if (arg == "--log") {
            if (!value()) return false;
            o.logFile = v;
        } else if (arg == "--log-size") {
            if (!value()) return false;
            if (!ParseByteSize(v, kMinLogSize, kMaxLogSize, o.logRotation.size)) {
                error = "--log-size takes a size from 1KB to 1024GB (such as 10MB), not \"" + v +
                        "\"";
                return false;
            }
        } else if (arg == "--log-keep") {
            if (!value()) return false;
            if (!ParseCount(v, 1, kMaxLogKeep, o.logRotation.keep)) {
                error = "--log-keep takes a number from 1 to " + std::to_string(kMaxLogKeep);
                return false;
            }
        } else if (arg == "--status") {
            if (!value()) return false;
            if (v.empty()) {
                error = "--status needs a file";
                return false;
            }
            o.statusFile = v;
        } else if (arg == "--settle") {
            if (!value()) return false;
            if (!ParseSeconds(v, 0, kMaxSettleMs, route.settleMs)) {
                error = "--settle takes seconds from 0 to 3600, not \"" + v + "\"";
                return false;
            }
        } else if (arg == "--exclude") {
            if (!value()) return false;
            // Only the length is limited: an empty list is valid here, unlike for --mask, and
            // replaces the default so that every file is taken.
            if (v.size() > kMaxMasks) {
                error = "--exclude takes at most " + std::to_string(kMaxMasks) + " characters";
                return false;
            }
            route.exclude = v;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--dry-run") {
            o.dryRun = true;
        } else if (arg == "--no-claims") {
            o.noClaims = true;
        } else if (arg == "--mask") {
            if (!value()) return false;
            // A list without a single mask would select nothing, so it is refused along with one
            // that is too long.
            if (SplitMasks(v).empty() || v.size() > kMaxMasks) {
                error = "--mask takes 1 to " + std::to_string(kMaxMasks) +
                        " characters of comma-separated masks";
                return false;
            }
            route.masks = v;
        } else if (arg == "--batch") {
            if (!value()) return false;
            if (!ParseCount(v, 1, kMaxBatch, route.batch)) {
                error = "--batch takes a number from 1 to " + std::to_string(kMaxBatch);
                return false;
            }
        } else if (arg == "--workers") {
            if (!value()) return false;
            if (!ParseCount(v, 1, kMaxWorkers, route.workers)) {
                error = "--workers takes a number from 1 to " + std::to_string(kMaxWorkers);
                return false;
            }
        } else if (arg == "--attempts") {
            if (!value()) return false;
            if (!ParseCount(v, 1, kMaxAttempts, route.attempts)) {
                error = "--attempts takes a number from 1 to " + std::to_string(kMaxAttempts);
                return false;
            }
        } else if (arg == "--failed") {
            // The word for no quarantine has to be recognised before directory() runs, which would
            // turn it into a path. An empty route.failed then stands for no quarantine.
            if (i + 1 < args.size() && args[i + 1] == kNoFailedDirectory) {
                ++i;
                route.failed.clear();
            } else if (!directory(route.failed)) {
                return false;
            }
            // Tells an empty directory that was asked for from one never given; without it the
            // default would overwrite the choice of no quarantine.
            failedGiven = true;
        } else if (arg == "--second") {
            if (!directory(route.second)) return false;
        } else if (arg == "--stage") {
            if (!directory(route.stage)) return false;
        } else if (arg == "--move") {
            route.move = true;
        } else if (arg == "--dubl") {
            route.destDubl = true;
        } else if (arg == "--second-dubl") {
            route.secondDubl = true;
        } else if (arg == "--compare") {
            route.compare = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Reached only by words in option position; a value with a leading dash was already
            // consumed by value().
            error = "unknown option " + arg;
            return false;
        } else {
            // Kept in order, the first being the incoming directory and the second the
            // destination; options may stand before, between or after them.
            positional.push_back(arg);
        }
    }
    // Made before the two forms part, so it holds with and without --routes. A size of 0 means
    // none was given. It has to wait for the end of the loop because --log may follow --log-size.
    if (o.logRotation.size != 0 && o.logFile.empty()) {
        error = "--log-size needs --log FILE";
        return false;
    }
    if (!o.routesFile.empty()) {
        // The local route is not used with a routes file, so whatever was meant for it is refused
        // instead of silently ignored. The first route option is named in the error, or "a
        // directory" if there was none.
        if (!routeOption.empty() || !positional.empty()) {
            error = (routeOption.empty() ? std::string("a directory") : routeOption) +
                    " belongs in the routes file when --routes is given";
            return false;
        }
        // For example, routes.ini gives routes.ini.stop. Without --routes no default is set, and
        // stopFile stays as given or empty.
        if (!stopGiven) o.stopFile = o.routesFile + ".stop";
        return true;
    }
    if (positional.size() != 2) {
        error = "give the incoming and the destination directory, or --routes FILE";
        return false;
    }
    route.name = "main";
    route.incoming = AsDirectory(positional[0]);
    route.dest = AsDirectory(positional[1]);
    // The option directories were measured in directory(); these two came in as plain arguments
    // and are measured only here.
    for (const std::string* dir : {&route.incoming, &route.dest}) {
        if (dir->size() > kMaxDirectory) {
            error = "a directory is longer than " + std::to_string(kMaxDirectory) +
                    " characters: " + *dir;
            return false;
        }
    }
    // Has to follow the assignment of route.incoming, from which the default is derived.
    if (!failedGiven) route.failed = DefaultFailedDirectory(route.incoming);
    // Catches the derived default: an incoming directory right at the limit passes the loop above
    // but can become too long once the quarantine's own part is added.
    if (route.failed.size() > kMaxDirectory) {
        error = "the failed directory is longer than " + std::to_string(kMaxDirectory) +
                " characters";
        return false;
    }
    o.routes.push_back(route);
    return true;
}

}  // namespace carryhost
