#include "carry/commands/watch.h"

#include <cstdio>
#include <optional>

#include "carry/report/elapsed.h"
#include "carry/report/event_log.h"
#include "carry/route/claim.h"
#include "carry/route/dry_run.h"
#include "carry/routes/route_set.h"
#include "carry/routes/routes_load.h"
#include "carry/routes/routes_reload.h"
#include "carry/report/status_file.h"
#include "carry/report/system_events.h"
#include "carry/commands/watch_options.h"
#include "platform/host/clock.h"
#include "platform/host/event_source.h"
#include "platform/host/host_files.h"
#include "platform/host/stop_signal.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

using carry::host::StopSignal;

constexpr uint32_t kStopCheckMs = 100;       // how often the watch looks for a stop
constexpr uint32_t kStoppingReportMs = 1000;  // how often a stop under way is reported
// A changed routes file is taken once its last write is this many poll intervals old.
constexpr uint64_t kRoutesQuietIntervals = 2;

class StopWatcher {
public:
    explicit StopWatcher(std::string stopFile) : stopFile_(std::move(stopFile)) {}

    // True once a stop was asked for; the first reason found is kept.
    bool Requested() {
        if (!reason_.empty()) return true;
        switch (carry::host::PendingStopSignal()) {
            case StopSignal::CtrlC: reason_ = "ctrl-c"; return true;
            case StopSignal::CtrlBreak: reason_ = "ctrl-break"; return true;
            case StopSignal::ConsoleClosed: reason_ = "console-closed"; return true;
            case StopSignal::ServiceStop: reason_ = "service-stop"; return true;
            case StopSignal::Shutdown: reason_ = "shutdown"; return true;
            case StopSignal::None: break;
        }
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
    for (int i = 0; i < 20; ++i) {
        if (carry::host::RemoveFile(path)) return true;
        carry::host::Pause(50);
    }
    return carry::host::RemoveFile(path);
}

int Usage(const std::string& error) {
    std::fprintf(stderr, "carry watch: %s\nSee carry watch --help.\n", error.c_str());
    return 2;
}

// Reads the routes file, as the watch starts or between polls; nothing when it cannot be
// read.
std::optional<std::string> RoutesFileText(const std::string& file) {
    std::string text;
    if (!carry::host::ReadWholeFile(file, text)) return std::nullopt;
    return text;
}

// A look at the routes file between polls: its last-write time taken before its content,
// so that a write between the two shows as a change at the next look.
RoutesFileLook LookAtRoutesFile(const std::string& file) {
    RoutesFileLook look;
    carry::host::FileLastWrite(file, look.lastWrite);
    look.content = RoutesFileText(file);
    look.now = carry::host::FileTimeNow();
    return look;
}

// Tells a route or routes file that cannot be used at the start, on the error stream and
// in the log; a fault of the routes file's text names its file and line as well.
int StartFault(EventLog& log, const std::string& error, const std::string& routesFile = {}) {
    std::fprintf(stderr, "carry watch: %s\n", error.c_str());
    std::vector<Field> fields = {{"reason", error}};
    const std::string line = routesFile.empty() ? std::string() : FaultLine(error, routesFile);
    if (!line.empty()) {
        fields.push_back({"file", routesFile});
        fields.push_back({"line", line});
    }
    log.Write("not-started", fields);
    return 2;
}

// One poll of each route listed and nothing changed: no log, no status file, no stop
// file taken away. Answers 0, or 2 for a routes file or route that cannot be used.
int DryRun(WatchOptions& o) {
    std::string error;
    if (!o.routesFile.empty()) {
        WatchSettings settings;
        if (!LoadRoutesFile(o.routesFile, o.routes, settings, error)) {
            std::fprintf(stderr, "carry watch: %s\n", error.c_str());
            return 2;
        }
    } else if (const std::string conflict = RouteConflict(o.routes.front()); !conflict.empty()) {
        std::fprintf(stderr, "carry watch: %s\n", conflict.c_str());
        return 2;
    }
    for (const Route& route : o.routes)
        for (const std::string& line : PlanLines(route, PlanPoll(route)))
            std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int RunWatch(const std::vector<std::string>& args, const WatchHost& host) {
    WatchOptions o;
    std::string error;
    bool help = false;
    if (!ParseWatchOptions(args, o, error, help)) return Usage(error);
    if (help) {
        std::fputs(WatchUsageText(), stdout);
        return 0;
    }
    if (o.dryRun) return DryRun(o);
    ProcessClaimPolicy().enabled = !o.noClaims;
    if (host.service) o.quiet = true;
    // A service's start, stop, pauses and quarantines go to the Windows event log as well.
    std::optional<carry::host::EventReporter> reporter;
    if (!host.eventSource.empty()) reporter.emplace(host.eventSource);
    auto report = [&reporter](const std::string& event, const std::vector<Field>& fields) {
        if (!reporter) return;
        if (const std::optional<SystemEvent> e = SystemEventFor(event, fields))
            reporter->Report(e->id, e->strings);
    };
    EventLog log(o.logFile, o.quiet, EventLog::kKeptLinesLimit, o.logRotation);
    if (!log.Usable()) {
        std::fprintf(stderr, "carry watch: cannot write the log file %s\n", o.logFile.c_str());
        report("not-started", {{"reason", "cannot write the log file " +
                                              carry::host::AnsiToUtf8(o.logFile)}});
        return 2;
    }
    if (reporter) log.Forward(report);
    std::string routesText;
    if (!o.routesFile.empty()) {
        const std::optional<std::string> text = RoutesFileText(o.routesFile);
        if (!text) return StartFault(log, "cannot read the routes file " + o.routesFile);
        WatchSettings settings;
        if (!RoutesFromText(*text, o.routesFile, o.routes, settings, error))
            return StartFault(log, error, o.routesFile);
        if (o.statusFile.empty()) o.statusFile = settings.statusFile;
        routesText = *text;
    } else if (const std::string conflict = RouteConflict(o.routes.front()); !conflict.empty()) {
        return StartFault(log, conflict);
    }
    const bool handler = host.service || carry::host::InstallStopHandler();

    char interval[32];
    std::snprintf(interval, sizeof interval, "%.1fs", o.intervalMs / 1000.0);
    log.Write("start", {{"routes", std::to_string(o.routes.size())},
                        {"interval", interval},
                        {"stop-file", o.stopFile.empty() ? "none" : carry::host::AnsiToUtf8(o.stopFile)}});
    if (!handler)
        log.Write("warning", {{"reason", "the console's stop keys are not caught; use the stop file"}});
    if (!o.stopFile.empty() && carry::host::IsFilePath(o.stopFile)) {
        const bool removed = carry::host::RemoveFile(o.stopFile);
        log.Write("warning", {{"stop-file", carry::host::AnsiToUtf8(o.stopFile)},
                              {"reason", removed ? "left from an earlier run; removed"
                                                 : "left from an earlier run and cannot be removed"}});
    }

    // Each route polls on its own thread; this one looks for a stop, takes up a changed
    // routes file at each poll interval, and closes the routes that have stopped.
    RouteSet routes(log, o.intervalMs);
    routes.Start(o.routes);
    std::vector<Route> inUse = o.routes;
    // A reload takes the routes only; the watch's own settings (the status file) stay.
    RoutesReload reload(o.routesFile, routesText,
                        [](const std::string& text, const std::string& file,
                           std::vector<Route>& routes, std::string& error) {
                            WatchSettings ignored;
                            return RoutesFromText(text, file, routes, ignored, error);
                        },
                        kRoutesQuietIntervals * uint64_t{o.intervalMs} * 10000);
    StatusFile status(o.statusFile, log);
    if (host.running) host.running();
    StopWatcher stop(o.stopFile);
    const auto start = Clock::now();
    for (uint32_t sinceLook = 0; !stop.Requested(); sinceLook += kStopCheckMs) {
        carry::host::Pause(kStopCheckMs);
        routes.Reap();
        if (sinceLook + kStopCheckMs < o.intervalMs) continue;
        // Once a poll interval: the status, the log's kept lines, the routes file.
        sinceLook = 0;
        status.Write(routes.Snapshots());
        log.Retry();
        if (o.routesFile.empty()) continue;
        std::vector<Route> next;
        switch (reload.Look(LookAtRoutesFile(o.routesFile), next, error)) {
            case RoutesReload::Outcome::None: break;
            case RoutesReload::Outcome::Failed:
                log.Write("reload-failed", {{"error", error}, {"note", "the routes in use are kept"}});
                break;
            case RoutesReload::Outcome::Reloaded: {
                const RoutesChange change = CompareRoutes(inUse, next);
                log.Write("reloaded", {{"routes", std::to_string(next.size())},
                                       {"added", std::to_string(change.added.size())},
                                       {"removed", std::to_string(change.removed.size())},
                                       {"changed", std::to_string(change.changed.size())}});
                routes.Apply(change);
                inUse = std::move(next);
                break;
            }
        }
    }

    // The file in hand is finished on every route before anything is closed.
    log.Write("stopping", {{"reason", stop.reason()}});
    routes.FinishAll();
    for (uint32_t waited = 0; !routes.AllFinished(); waited += kStopCheckMs) {
        if (waited % kStoppingReportMs == 0 && host.stopping) host.stopping();
        carry::host::Pause(kStopCheckMs);
    }
    const double seconds = SecondsSince(start);
    if (stop.reason() == "stop-file" && !RemoveStopFile(o.stopFile))
        log.Write("warning", {{"stop-file", carry::host::AnsiToUtf8(o.stopFile)},
                              {"reason", "cannot be removed"}});

    // What is still failing and what could not be named, taken before the instances close.
    const std::vector<RouteSet::StillFailing> failing = routes.Failing();
    const std::vector<std::string> unnamableLines = routes.UnnamableLines();
    const std::vector<std::string> pausedLines = routes.PausedLines();
    const WatchTotals totals = routes.Totals();
    status.Write(routes.Snapshots());
    routes.Close();

    const double rate = MegabytesPerSecond(totals.bytes, totals.transferSeconds);
    char mb[32];
    std::snprintf(mb, sizeof mb, "%.1f", rate);
    // The summary's list goes to the log as well: a service has no console to show it.
    for (const RouteSet::StillFailing& f : failing)
        log.Write("still-failing", {{"route", f.route}, {"name", f.name}, {"message", f.message}});
    log.Write("stop", {{"reason", stop.reason()},
                       {"moved", std::to_string(totals.moved)},
                       {"copied", std::to_string(totals.copied)},
                       {"current", std::to_string(totals.current)},
                       {"bytes", std::to_string(totals.bytes)},
                       {"mb-per-s", mb},
                       {"failed-attempts", std::to_string(totals.failures)},
                       {"quarantined", std::to_string(totals.quarantined)},
                       {"failing", std::to_string(failing.size())},
                       {"unnamable", std::to_string(unnamableLines.size())}});

    std::printf("watch stopped (%s) after %.1f s: %llu moved, %llu copied, %llu already current, "
                "%llu bytes (%.1f MB/s), %llu failed attempts, %llu quarantined, %u still failing\n",
                stop.reason().c_str(), seconds, static_cast<unsigned long long>(totals.moved),
                static_cast<unsigned long long>(totals.copied),
                static_cast<unsigned long long>(totals.current),
                static_cast<unsigned long long>(totals.bytes), rate,
                static_cast<unsigned long long>(totals.failures),
                static_cast<unsigned long long>(totals.quarantined),
                static_cast<unsigned>(failing.size()));
    for (const RouteSet::StillFailing& f : failing)
        std::printf("still failing: route=%s name=%s message=%s\n", f.route.c_str(),
                    QuotedValue(f.name).c_str(), QuotedValue(f.message).c_str());
    for (const std::string& line : unnamableLines) std::printf("%s\n", line.c_str());
    for (const std::string& line : pausedLines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    carry::host::StopCompleted();
    return failing.empty() ? 0 : 1;
}

}  // namespace carryhost
