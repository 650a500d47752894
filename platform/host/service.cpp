/*
 * Registers, queries, stops and removes a Windows service, and runs the program as one. The
 * administrative calls open short-lived handles and turn the system's error into words. For
 * running, RunAsService stores the name and body in the shared Current() record and hands the
 * thread to the dispatcher; the manager then has ServiceMain run the body on another thread. Stop
 * requests arrive in OnControl, which raises the stop signal for the body to notice. All states go
 * out through Report, whose lock keeps the two threads' reports apart.
 */
#include "platform/host/service.h"

#include <mutex>

#include "platform/host/host_syscalls.h"
#include "platform/host/owned_handles.h"
#include "platform/host/stop_signal.h"
#include "platform/process.h"

namespace carry::host {
namespace {

namespace HostSys = platform::HostSys;

// How long the manager is told to wait for the next report of a start or stop.
constexpr DWORD kPendingWaitHintMs = 10000;

// The system's error in words, for the errors an operator can act on.
std::string ErrorText(const std::string& what, DWORD code) {
    std::string why;
    switch (code) {
        case ERROR_ACCESS_DENIED: why = "access is denied; run it as an administrator"; break;
        case ERROR_SERVICE_EXISTS: why = "a service of that name is already installed"; break;
        case ERROR_DUPLICATE_SERVICE_NAME:
            why = "the name is already another service's name or display name";
            break;
        case ERROR_SERVICE_DOES_NOT_EXIST: why = "no service of that name is installed"; break;
        case ERROR_SERVICE_MARKED_FOR_DELETE:
            why = "the service is marked for removal; it goes once it has stopped";
            break;
        case ERROR_SERVICE_NOT_ACTIVE: why = "the service is not running"; break;
        case ERROR_INVALID_NAME: why = "the name is not a valid service name"; break;
        // Keeps the number, so that an error without wording here can still be looked up.
        default: why = "system error " + std::to_string(code); break;
    }
    return what + ": " + why;
}

// The service `name`, opened with `access` through a connection to the manager; both
// handles are closed when it goes.
class NamedService {
public:
    // The service is tried only when the manager opened, so `error` names the step that failed. It
    // is left untouched on success.
    NamedService(const std::string& name, DWORD access, std::string& error)
        : manager_(HostSys::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)),
          service_(manager_.IsOpen() ? HostSys::OpenServiceA(manager_.get(), name.c_str(), access)
                                     : nullptr) {
        if (!manager_.IsOpen())
            error = ErrorText("cannot reach the service control manager", ::GetLastError());
        else if (!service_.IsOpen())
            error = ErrorText("cannot open the service " + name, ::GetLastError());
    }
    bool IsOpen() const { return service_.IsOpen(); }
    SC_HANDLE get() const { return service_.get(); }

private:
    // Declared before service_ because members are initialised in this order and service_ is
    // opened through it; they close in reverse.
    OwnedServiceHandle manager_;
    OwnedServiceHandle service_;
};

// The service that the manager runs in this process.
struct RunningService {
    std::mutex lock;  // the control handler and the service's thread both report
    // Null until ServiceMain has registered the control handler; Report does nothing before that.
    SERVICE_STATUS_HANDLE handle = nullptr;
    // Kept from one report to the next, since the checkpoint counts on from the previous one.
    SERVICE_STATUS status{};
    std::string name;
    // Borrowed from RunAsService's caller, which stays blocked in the dispatcher while the body
    // runs.
    const std::function<int()>* body = nullptr;
};

// One record for the process, because the system's callbacks are given no pointer to it here.
RunningService& Current() {
    static RunningService service;
    return service;
}

// Reports `state`; pending states count their checkpoints, the others accept what they
// can take.
void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD specificCode = 0) {
    RunningService& s = Current();
    const std::lock_guard<std::mutex> hold(s.lock);
    // Lets the same body run outside the manager: its reports then have no effect.
    if (s.handle == nullptr) return;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    s.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // Compares with the previous state, so it must come before the new state is stored.
    // START_PENDING gives 1, RUNNING 0, a first STOP_PENDING 1 and a repeated one 2.
    s.status.dwCheckPoint = pending && s.status.dwCurrentState == state ? s.status.dwCheckPoint + 1
                                                                         : (pending ? 1 : 0);
    s.status.dwCurrentState = state;
    // Stop and shutdown requests are accepted only while running; a pending or stopped service
    // takes none.
    s.status.dwControlsAccepted =
        state == SERVICE_RUNNING
            ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN
            : 0;
    s.status.dwWin32ExitCode = exitCode;
    // The manager looks at this only when the exit code is ERROR_SERVICE_SPECIFIC_ERROR.
    s.status.dwServiceSpecificExitCode = specificCode;
    s.status.dwWaitHint = pending ? kPendingWaitHintMs : 0;
    HostSys::SetServiceStatus(s.handle, &s.status);
}

// Called by the system on the dispatcher's thread, so it records the request and returns without
// waiting for the body to finish.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            RaiseStopSignal(StopSignal::ServiceStop);
            Report(SERVICE_STOP_PENDING);
            return NO_ERROR;
        case SERVICE_CONTROL_SHUTDOWN:
        case SERVICE_CONTROL_PRESHUTDOWN:
            RaiseStopSignal(StopSignal::Shutdown);
            Report(SERVICE_STOP_PENDING);
            return NO_ERROR;
        // The manager already holds the last reported status, so there is nothing to add.
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
    RunningService& s = Current();
    SERVICE_STATUS_HANDLE handle =
        HostSys::RegisterServiceCtrlHandlerExA(s.name.c_str(), &OnControl, nullptr);
    if (handle == nullptr) return;  // the manager ends a service that never reports
    {
        // Stored before the first report, which would otherwise be dropped.
        const std::lock_guard<std::mutex> hold(s.lock);
        s.handle = handle;
    }
    Report(SERVICE_START_PENDING);
    // Runs on this thread for the service's whole life. The state stays START_PENDING until
    // ReportServiceRunning is called.
    const int code = (*s.body)();
    // A body answering 3 is reported as ERROR_SERVICE_SPECIFIC_ERROR with the specific code 3;
    // zero is a normal stop.
    if (code == 0)
        Report(SERVICE_STOPPED);
    else
        Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(code));
}

}  // namespace

bool InstallService(const ServiceDefinition& d, std::string& error) {
    OwnedServiceHandle manager(HostSys::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager.IsOpen()) {
        error = ErrorText("cannot reach the service control manager", ::GetLastError());
        return false;
    }
    const std::string program = platform::ProgramPath();
    if (program.empty()) {
        error = "cannot tell the program's own path";
        return false;
    }
    // The quotes keep a path with spaces in one piece: unquoted, "C:\Program Files\..." could be
    // taken as the program "C:\Program".
    const std::string commandLine = "\"" + program + "\" " + d.arguments;
    OwnedServiceHandle service(HostSys::CreateServiceA(
        manager.get(), d.name.c_str(), d.displayName.c_str(), SERVICE_ALL_ACCESS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
        commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service.IsOpen()) {
        error = ErrorText("cannot install the service " + d.name, ::GetLastError());
        return false;
    }
    // The description only helps the Services console; the service works without it.
    std::string text = d.description;
    // The structure wants writable text, hence the local copy of the description.
    SERVICE_DESCRIPTIONA description{text.data()};
    HostSys::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
    return true;
}

bool QueryServiceState(const std::string& name, ServiceState& state, std::string& error) {
    // Asks for the one right this call needs, as the stop and remove calls below do too.
    NamedService service(name, SERVICE_QUERY_STATUS, error);
    if (!service.IsOpen()) return false;
    SERVICE_STATUS status{};
    if (!HostSys::QueryServiceStatus(service.get(), &status)) {
        error = ErrorText("cannot ask the state of the service " + name, ::GetLastError());
        return false;
    }
    switch (status.dwCurrentState) {
        case SERVICE_STOPPED: state = ServiceState::Stopped; break;
        case SERVICE_START_PENDING: state = ServiceState::StartPending; break;
        case SERVICE_STOP_PENDING: state = ServiceState::StopPending; break;
        case SERVICE_RUNNING: state = ServiceState::Running; break;
        // Covers the paused state and the changes into and out of it.
        default: state = ServiceState::Other; break;
    }
    return true;
}

bool AskServiceToStop(const std::string& name, std::string& error) {
    NamedService service(name, SERVICE_STOP, error);
    if (!service.IsOpen()) return false;
    SERVICE_STATUS status{};
    // The status filled in here is not used: success means the request was delivered, not that the
    // service has stopped.
    if (!HostSys::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        error = ErrorText("cannot stop the service " + name, ::GetLastError());
        return false;
    }
    return true;
}

bool RemoveService(const std::string& name, std::string& error) {
    NamedService service(name, DELETE, error);
    if (!service.IsOpen()) return false;
    // Marks the service for deletion; the entry goes once it has stopped and all open handles to
    // it are closed.
    if (!HostSys::DeleteService(service.get())) {
        error = ErrorText("cannot remove the service " + name, ::GetLastError());
        return false;
    }
    return true;
}

ServiceRun RunAsService(const std::string& name, const std::function<int()>& body) {
    // Filled in before the dispatcher starts, because ServiceMain reads both fields on another
    // thread.
    RunningService& s = Current();
    s.name = name;
    s.body = &body;
    std::string table0 = name;
    // The null entry ends the table, and the name has to be writable text, hence the copy.
    SERVICE_TABLE_ENTRYA table[] = {{table0.data(), &ServiceMain}, {nullptr, nullptr}};
    if (HostSys::StartServiceCtrlDispatcherA(table)) return ServiceRun::Ran;
    // This error means the manager did not start the process, for example when it was run from a
    // console. The caller can tell that apart from a real failure.
    return ::GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT ? ServiceRun::NotService
                                                                       : ServiceRun::Failed;
}

// To be called by the body once it is ready; until then the manager does not send stop requests.
void ReportServiceRunning() { Report(SERVICE_RUNNING); }

// Each repeat raises the checkpoint. The manager is told to expect the next report within
// kPendingWaitHintMs, so a long stop should call this more often than that.
void ReportServiceStopping() { Report(SERVICE_STOP_PENDING); }

}  // namespace carry::host
