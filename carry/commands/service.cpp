#include "carry/commands/service.h"

#include <cstdio>

#include "carry/routes/routes_load.h"
#include "carry/commands/service_options.h"
#include "carry/commands/watch.h"
#include "platform/host/clock.h"
#include "platform/host/event_source.h"
#include "platform/host/host_files.h"
#include "platform/host/service.h"

namespace carryhost {
namespace {

using carry::host::ServiceState;

constexpr int kRefused = 3;
constexpr uint32_t kRemoveWaitMs = 120000;  // how long remove waits for a running service to stop
constexpr uint32_t kStateCheckMs = 200;

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "carry service: %s\n", message.c_str());
    return code;
}

// The path as the service will see it: full, since a service starts in the system's
// directory.
bool MakeFull(std::string& path, std::string& error) {
    if (path.empty()) return true;
    std::string full;
    if (!carry::host::FullPath(path, full)) {
        error = "cannot make a full path of " + path;
        return false;
    }
    path = full;
    return true;
}

int Install(ServiceOptions o) {
    std::string error;
    for (std::string* path : {&o.routesFile, &o.logFile, &o.statusFile})
        if (!MakeFull(*path, error)) return Fail(error, 2);
    // A routes file that would stop the service at its start is refused now.
    // It is read as the watch reads it at its start: encoding, routes and their conflicts.
    std::vector<Route> routes;
    WatchSettings settings;
    if (!LoadRoutesFile(o.routesFile, routes, settings, error)) return Fail(error, 2);

    carry::host::ServiceDefinition d;
    d.name = o.name;
    d.displayName = "carry watch (" + o.name + ")";
    d.description = "Drains the routes of " + o.routesFile + " through carrylib.";
    d.arguments = ServiceRunArguments(o);
    if (!carry::host::InstallService(d, error)) return Fail(error, kRefused);
    // Its events in the Windows event log, under the service's name. A service that could
    // not have them is not left installed.
    if (!carry::host::InstallEventSource(o.name, error)) {
        std::string ignored;
        carry::host::RemoveService(o.name, ignored);
        return Fail(error, kRefused);
    }
    std::printf("installed the service %s: routes %s, log %s%s%s\n", o.name.c_str(),
                o.routesFile.c_str(),
                (o.logFile.empty() ? o.routesFile + ".log" : o.logFile).c_str(),
                o.statusFile.empty() ? "" : ", status ", o.statusFile.c_str());
    std::printf("its events go to the Application event log under the source %s\n",
                o.name.c_str());
    std::printf("start it with: sc start %s\n", o.name.c_str());
    return 0;
}

int Remove(const ServiceOptions& o) {
    std::string error;
    ServiceState state = ServiceState::Stopped;
    if (!carry::host::QueryServiceState(o.name, state, error)) return Fail(error, kRefused);
    if (state != ServiceState::Stopped) {
        // Stopped first, as sc stop does: the file in hand is finished.
        if (state != ServiceState::StopPending && !carry::host::AskServiceToStop(o.name, error))
            return Fail(error, kRefused);
        std::printf("stopping the service %s (it finishes the file in hand first)\n",
                    o.name.c_str());
        std::fflush(stdout);
        for (uint32_t waited = 0; waited < kRemoveWaitMs && state != ServiceState::Stopped;
             waited += kStateCheckMs) {
            carry::host::Pause(kStateCheckMs);
            if (!carry::host::QueryServiceState(o.name, state, error)) return Fail(error, kRefused);
        }
    }
    if (!carry::host::RemoveService(o.name, error)) return Fail(error, kRefused);
    if (state != ServiceState::Stopped)
        std::printf("the service %s is still stopping; it is removed once it has stopped\n",
                    o.name.c_str());
    else
        std::printf("removed the service %s\n", o.name.c_str());
    // Its event source goes with it; the events it reported stay in the log, without text.
    if (!carry::host::RemoveEventSource(o.name, error)) return Fail(error, kRefused);
    return 0;
}

int Run(const ServiceOptions& o) {
    const std::function<int()> body = [&o] {
        WatchHost host;
        host.service = true;
        host.running = carry::host::ReportServiceRunning;
        host.stopping = carry::host::ReportServiceStopping;
        host.eventSource = o.name;
        return RunWatch(o.watchArgs, host);
    };
    switch (carry::host::RunAsService(o.name, body)) {
        case carry::host::ServiceRun::Ran: return 0;
        case carry::host::ServiceRun::NotService:
            return Fail("run is how the service control manager starts carry; in a console, "
                        "use carry watch --routes FILE",
                        2);
        case carry::host::ServiceRun::Failed: break;
    }
    return Fail("the service control manager refused the service " + o.name, kRefused);
}

}  // namespace

int RunService(const std::vector<std::string>& args) {
    ServiceOptions o;
    std::string error;
    bool help = false;
    if (!ParseServiceOptions(args, o, error, help)) {
        std::fprintf(stderr, "carry service: %s\n%s", error.c_str(), ServiceUsageText());
        return 2;
    }
    if (help) {
        std::fputs(ServiceUsageText(), stdout);
        return 0;
    }
    switch (o.action) {
        case ServiceOptions::Action::Install: return Install(o);
        case ServiceOptions::Action::Remove: return Remove(o);
        case ServiceOptions::Action::Run: return Run(o);
    }
    return 2;
}

}  // namespace carryhost
