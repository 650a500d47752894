// carry as a Windows service: registering and removing it with the service control
// manager, asking it to stop, and running under the manager with the states it expects
// (START_PENDING, RUNNING, STOP_PENDING, STOPPED).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace carry::host {

// What registers a service: its name, what the Services console shows, and the arguments
// with which the service control manager starts this very program.
struct ServiceDefinition {
    std::string name;
    std::string displayName;
    std::string description;
    std::string arguments;  // the command line after the program's path, quoted as needed
};

enum class ServiceState { Stopped, StartPending, StopPending, Running, Other };

// The calls below answer false with `error` telling what failed and why, in words.
// Registers a service that starts with the system, under the LocalSystem account.
bool InstallService(const ServiceDefinition& service, std::string& error);
// The state of the service `name`.
bool QueryServiceState(const std::string& name, ServiceState& state, std::string& error);
// Sends the service a stop request; does not wait for it to stop.
bool AskServiceToStop(const std::string& name, std::string& error);
// Removes the service's registration. One still running goes once it has stopped.
bool RemoveService(const std::string& name, std::string& error);

enum class ServiceRun {
    Ran,         // `body` ran as the service and the manager was told it stopped
    NotService,  // the program was not started by the service control manager
    Failed,      // the manager could not be reached, or refused the service
};

// Runs `body` as the service `name` under the service control manager, which must have
// started the program. The manager is told START_PENDING, then STOPPED with body's answer
// as the exit code (0: none; any other: a service-specific exit code). A stop or shutdown
// request raises StopSignal::ServiceStop or StopSignal::Shutdown and reports STOP_PENDING.
// Blocks until the service has stopped.
ServiceRun RunAsService(const std::string& name, const std::function<int()>& body);
// Reports RUNNING: the service has started its work and takes stop requests.
void ReportServiceRunning();
// Reports STOP_PENDING again with the next checkpoint, so that the manager sees a stop
// that is still under way progress.
void ReportServiceStopping();

}  // namespace carry::host
