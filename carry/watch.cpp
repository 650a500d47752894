/*
 * Polls a list of routes in one loop until a console signal or a stop file ends it. RunWatch
 * settles options, routes and the log first, then builds one RouteWatch per route, all given the
 * same log and totals. A single StopWatcher is consulted before each round, after each route,
 * during pauses and through the callback given to Poll. Once the loop ends, the leftovers are
 * collected as text before the routes are destroyed, then the totals are logged and printed.
 */
#include "carry/watch.h"

#include <cstdio>
#include <memory>

#include "carry/elapsed.h"
#include "carry/event_log.h"
#include "carry/route_watch.h"
#include "carry/routes_load.h"
#include "carry/status_file.h"
#include "carry/watch_options.h"
#include "platform/host/clock.h"
#include "platform/host/host_files.h"
#include "platform/host/stop_signal.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

using carry::host::StopSignal;

constexpr int32_t kKeyBase = 0x43415700;  // route i uses kKeyBase + i
constexpr uint32_t kStopCheckMs = 100;    // how often a pause looks for a stop

// Latches the reason for stopping. An empty reason_ means no stop yet, so each reason must be a
// non-empty word.
class StopWatcher {
public:
    explicit StopWatcher(std::string stopFile) : stopFile_(std::move(stopFile)) {}

    // True once a stop was asked for; the first reason found is kept.
    bool Requested() {
        // Once latched, neither the signals nor the file are looked at again, so a stop holds even
        // if the stop file disappears.
        if (!reason_.empty()) return true;
        switch (carry::host::PendingStopSignal()) {
            case StopSignal::CtrlC: reason_ = "ctrl-c"; return true;
            case StopSignal::CtrlBreak: reason_ = "ctrl-break"; return true;
            case StopSignal::ConsoleClosed: reason_ = "console-closed"; return true;
            case StopSignal::None: break;
        }
        // Signals are checked first, so when a signal and the stop file arrive together the signal
        // is the reason. An empty path means no stop file is in use.
        if (!stopFile_.empty() && carry::host::IsFilePath(stopFile_)) {
            reason_ = "stop-file";
            return true;
        }
        return false;
    }
    const std::string& reason() const { return reason_; }

private:
    std::string stopFile_;
    std::string reason_;
};

// Removes the stop file that ended the watch. The program that made it may still hold it
// open, which keeps it from being deleted: the removal is tried for up to a second.
bool RemoveStopFile(const std::string& path) {
    // Twenty tries with 50 ms after each make up the second; the last try after the loop decides
    // the answer.
    for (int i = 0; i < 20; ++i) {
        if (carry::host::RemoveFile(path)) return true;
        carry::host::Pause(50);
    }
    return carry::host::RemoveFile(path);
}

// Builds the fields of a route's log line. The directories and masks are converted from the ANSI
// code page to UTF-8. An empty second or staging directory is left out, whereas an empty failed
// directory is shown by a placeholder.
std::vector<Field> RouteFields(const Route& r) {
    std::vector<Field> f = {{"route", r.name},
                            {"incoming", carry::host::AnsiToUtf8(r.incoming)},
                            {"destination", carry::host::AnsiToUtf8(r.dest)}};
    if (!r.second.empty()) f.push_back({"second", carry::host::AnsiToUtf8(r.second)});
    if (!r.stage.empty()) f.push_back({"staging", carry::host::AnsiToUtf8(r.stage)});
    f.push_back({"masks", carry::host::AnsiToUtf8(r.masks)});
    f.push_back({"mode", std::string(r.move ? "move" : "copy") + (r.compare ? "+compare" : "")});
    f.push_back({"failed", r.failed.empty() ? std::string(kNoFailedDirectory)
                                            : carry::host::AnsiToUtf8(r.failed)});
    f.push_back({"attempts", std::to_string(r.attempts)});
    char settle[32];
    // Dividing by 1000.0 keeps the fraction: 1500 ms is shown as 1.5s.
    std::snprintf(settle, sizeof settle, "%.1fs", r.settleMs / 1000.0);
    f.push_back({"settle", settle});
    f.push_back({"exclude", carry::host::AnsiToUtf8(r.exclude)});
    return f;
}

// For command-line faults only; faults in the routes file or between directories are printed
// without the pointer to the help.
int Usage(const std::string& error) {
    std::fprintf(stderr, "carry watch: %s\nSee carry watch --help.\n", error.c_str());
    return 2;
}

}  // namespace

int RunWatch(const std::vector<std::string>& args) {
    WatchOptions o;
    std::string error;
    bool help = false;
    if (!ParseWatchOptions(args, o, error, help)) return Usage(error);
    if (help) {
        std::fputs(WatchUsageText(), stdout);
        return 0;
    }
    if (!o.routesFile.empty()) {
        WatchSettings settings;
        if (!LoadRoutesFile(o.routesFile, o.routes, settings, error)) {
            std::fprintf(stderr, "carry watch: %s\n", error.c_str());
            return 2;
        }
        // A status file given on the command line wins over the one in the routes file.
        if (o.statusFile.empty()) o.statusFile = settings.statusFile;
    } else if (const std::string conflict = RouteConflict(o.routes.front()); !conflict.empty()) {
        std::fprintf(stderr, "carry watch: %s\n", conflict.c_str());
        return 2;
    }
    EventLog log(o.logFile, o.quiet);
    if (!log.Usable()) {
        std::fprintf(stderr, "carry watch: cannot write the log file %s\n", o.logFile.c_str());
        return 2;
    }
    const bool handler = carry::host::InstallStopHandler();

    char interval[32];
    std::snprintf(interval, sizeof interval, "%.1fs", o.intervalMs / 1000.0);
    log.Write("start", {{"routes", std::to_string(o.routes.size())},
                        {"interval", interval},
                        {"stop-file", o.stopFile.empty() ? "none" : carry::host::AnsiToUtf8(o.stopFile)}});
    if (!handler)
        log.Write("warning", {{"reason", "the console's stop keys are not caught; use the stop file"}});
    // A leftover stop file would end this run at the loop's first check, before any poll. That
    // still happens if it cannot be removed and stays in place.
    if (!o.stopFile.empty() && carry::host::IsFilePath(o.stopFile)) {
        const bool removed = carry::host::RemoveFile(o.stopFile);
        log.Write("warning", {{"stop-file", carry::host::AnsiToUtf8(o.stopFile)},
                              {"reason", removed ? "left from an earlier run; removed"
                                                 : "left from an earlier run and cannot be removed"}});
    }

    // Filled by the routes and read after they are destroyed, so it is declared outside them and
    // before them.
    WatchTotals totals;
    std::vector<std::unique_ptr<RouteWatch>> routes;
    for (size_t i = 0; i < o.routes.size(); ++i) {
        log.Write("route", RouteFields(o.routes[i]));
        routes.push_back(std::make_unique<RouteWatch>(o.routes[i], kKeyBase + static_cast<int32_t>(i),
                                                      log, totals));
    }

    StatusFile status(o.statusFile, log);
    StopWatcher stop(o.stopFile);
    const auto start = Clock::now();
    // Captures the watcher by reference, so a stop noticed inside Poll is latched for the loop as
    // well.
    auto stopAsked = [&] { return stop.Requested(); };
    while (!stop.Requested()) {
        for (auto& route : routes) {
            route->Poll(stopAsked);
            // The remaining routes are skipped, but the status file is still written and the log
            // retried once for the partial round.
            if (stop.Requested()) break;
        }
        status.Write(routes);
        log.Retry();
        // Pauses in slices to notice a stop early: an interval of 250 ms becomes 100, 100 and 50
        // ms. An interval of zero does not pause.
        for (uint32_t slept = 0; slept < o.intervalMs && !stop.Requested(); slept += kStopCheckMs)
            carry::host::Pause(o.intervalMs - slept < kStopCheckMs ? o.intervalMs - slept : kStopCheckMs);
    }
    // Measured before the stop file is removed, so the retries of that removal do not lengthen the
    // reported time.
    const double seconds = SecondsSince(start);
    // A stop file that was not the reason is left alone here; the next run given the same path
    // removes it at its start.
    if (stop.reason() == "stop-file" && !RemoveStopFile(o.stopFile))
        log.Write("warning", {{"stop-file", carry::host::AnsiToUtf8(o.stopFile)},
                              {"reason", "cannot be removed"}});

    // What is still failing and what could not be named, taken before the instances close.
    std::vector<std::string> failingLines;
    std::vector<std::string> unnamableLines;
    std::vector<std::string> pausedLines;
    for (const auto& route : routes) {
        for (const std::string& name : route->Failing()) {
            // The lookup may give null, in which case the name is still listed, with an empty
            // message.
            const FailureRecord* r = route->FailureOf(name);
            failingLines.push_back("route=" + route->route().name +
                                   " name=" + QuotedValue(carry::host::AnsiToUtf8(name)) +
                                   " message=" + QuotedValue(r != nullptr ? r->message : ""));
        }
        for (const RouteWatch::Untakeable& u : route->Untakeables())
            unnamableLines.push_back(std::string(u.reason) + ", left where it is: route=" +
                                     route->route().name + " name=" + QuotedValue(u.name));
        // A paused route appears only in the printed lines; it is neither counted in the stop
        // event nor reflected in the exit status.
        if (const Outage* outage = route->PausedOn())
            pausedLines.push_back("still paused: route=" + route->route().name + " " + outage->role +
                                     "=" + QuotedValue(carry::host::AnsiToUtf8(outage->dir)) +
                                     " reason=" + QuotedValue(outage->reason));
    }
    // The lines collected above own their text, so nothing below refers to a destroyed route.
    routes.clear();  // closes every instance

    // Divides by the accumulated transfer time, not the run's duration, so idle pauses do not
    // lower the rate.
    const double rate = MegabytesPerSecond(totals.bytes, totals.transferSeconds);
    char mb[32];
    std::snprintf(mb, sizeof mb, "%.1f", rate);
    log.Write("stop", {{"reason", stop.reason()},
                       {"moved", std::to_string(totals.moved)},
                       {"copied", std::to_string(totals.copied)},
                       {"current", std::to_string(totals.current)},
                       {"bytes", std::to_string(totals.bytes)},
                       {"mb-per-s", mb},
                       {"failed-attempts", std::to_string(totals.failures)},
                       {"quarantined", std::to_string(totals.quarantined)},
                       {"failing", std::to_string(failingLines.size())},
                       {"unnamable", std::to_string(unnamableLines.size())}});

    // The casts match %llu and %u exactly, which a variadic call does not check or convert.
    std::printf("watch stopped (%s) after %.1f s: %llu moved, %llu copied, %llu already current, "
                "%llu bytes (%.1f MB/s), %llu failed attempts, %llu quarantined, %u still failing\n",
                stop.reason().c_str(), seconds, static_cast<unsigned long long>(totals.moved),
                static_cast<unsigned long long>(totals.copied),
                static_cast<unsigned long long>(totals.current),
                static_cast<unsigned long long>(totals.bytes), rate,
                static_cast<unsigned long long>(totals.failures),
                static_cast<unsigned long long>(totals.quarantined),
                static_cast<unsigned>(failingLines.size()));
    for (const std::string& line : failingLines) std::printf("still failing: %s\n", line.c_str());
    for (const std::string& line : unnamableLines) std::printf("%s\n", line.c_str());
    for (const std::string& line : pausedLines) std::printf("%s\n", line.c_str());
    // Flushed before StopCompleted, so the summary is already written when the stop is reported as
    // done.
    std::fflush(stdout);
    carry::host::StopCompleted();
    // Earlier failed attempts, unnamable files and paused routes do not by themselves make the
    // status 1.
    return failingLines.empty() ? 0 : 1;
}

}  // namespace carryhost
