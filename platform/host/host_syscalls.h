// The system calls that the console host's layer makes beyond those of the library's
// table. They go through the same fault machinery (platform/faults.h), so a test can make
// any of them fail; calls the library's table already has are made through Sys::.
#pragma once
#include "platform/syscalls.h"

#include <winsvc.h>  // left out of <windows.h> by WIN32_LEAN_AND_MEAN

namespace carry::platform {

// name, value returned when a fault is injected (the registry's calls return their error)
#define CARRY_HOST_SYSCALLS(X)                        \
    X(FindFirstFileW, INVALID_HANDLE_VALUE)           \
    X(FindNextFileW, FALSE)                           \
    X(GetFileAttributesExA, FALSE)                    \
    X(CreateFileW, INVALID_HANDLE_VALUE)              \
    X(DeleteFileW, FALSE)                             \
    X(SetFilePointerEx, FALSE)                        \
    X(SetEndOfFile, FALSE)                            \
    X(MultiByteToWideChar, 0)                         \
    X(WideCharToMultiByte, 0)                         \
    X(SetConsoleCtrlHandler, FALSE)                   \
    X(CreateEventA, nullptr)                          \
    X(SetEvent, FALSE)                                \
    X(GetSystemTimeAsFileTime, 0)                     \
    X(GetFullPathNameA, 0)                            \
    X(ReadDirectoryChangesW, FALSE)                   \
    X(GetOverlappedResult, FALSE)                     \
    X(CancelIo, FALSE)                                \
    X(OpenSCManagerA, nullptr)                        \
    X(CreateServiceA, nullptr)                        \
    X(ChangeServiceConfig2A, FALSE)                   \
    X(OpenServiceA, nullptr)                          \
    X(QueryServiceStatus, FALSE)                      \
    X(ControlService, FALSE)                          \
    X(DeleteService, FALSE)                           \
    X(CloseServiceHandle, FALSE)                      \
    X(StartServiceCtrlDispatcherA, FALSE)             \
    X(RegisterServiceCtrlHandlerExA, nullptr)         \
    X(SetServiceStatus, FALSE)                        \
    X(RegCreateKeyExA, ERROR_ACCESS_DENIED)           \
    X(RegSetValueExA, ERROR_ACCESS_DENIED)            \
    X(RegOpenKeyExA, ERROR_ACCESS_DENIED)             \
    X(RegQueryValueExA, ERROR_ACCESS_DENIED)          \
    X(RegDeleteKeyA, ERROR_ACCESS_DENIED)             \
    X(RegCloseKey, ERROR_INVALID_HANDLE)              \
    X(RegisterEventSourceW, nullptr)                  \
    X(ReportEventW, FALSE)                            \
    X(DeregisterEventSource, FALSE)                   \
    X(LoadLibraryExA, nullptr)                        \
    X(FormatMessageW, 0)                              \
    X(GetComputerNameA, FALSE)                        \
    X(GetCurrentProcessId, 0)

struct HostSyscallTable {
#define CARRY_HOST_TABLE_FIELD(name, fail) decltype(&::name) name;
    CARRY_HOST_SYSCALLS(CARRY_HOST_TABLE_FIELD)
#undef CARRY_HOST_TABLE_FIELD
};

// The live table of the host's calls.
HostSyscallTable& HostSyscalls();

namespace HostSys {
#define CARRY_HOST_GATE(name, fail)                                           \
    template <typename... A>                                                  \
    inline auto name(A... args) -> decltype(HostSyscalls().name(args...)) {   \
        using R = decltype(HostSyscalls().name(args...));                     \
        if (FaultFires(Call::name)) return static_cast<R>(fail);              \
        return HostSyscalls().name(args...);                                  \
    }
CARRY_HOST_SYSCALLS(CARRY_HOST_GATE)
#undef CARRY_HOST_GATE
}  // namespace HostSys

}  // namespace carry::platform
