// Fault injection for tests: every operating-system call that platform/ makes is
// counted, and the Nth call of a chosen kind can be made to fail with a chosen error.
// Counters and armed faults are process-wide and safe to use from any thread: the Nth
// call is the Nth that any thread makes.
#pragma once
#include <cstdint>

namespace carry::platform {

// One name per system call that platform/ makes: the library's (platform/syscalls.h),
// the test and benchmark programs' (platform/tool_syscalls.h) and the host's
// (platform/host/host_syscalls.h).
enum class Call : int {
    CreateFileA,
    ReadFile,
    WriteFile,
    CloseHandle,
    GetFileSize,
    SetFileTime,
    GetFileAttributesA,
    FindFirstFileA,
    FindNextFileA,
    FindClose,
    DeleteFileA,
    MoveFileExA,
    CreateDirectoryA,
    GetDiskFreeSpaceExA,
    FileTimeToLocalFileTime,
    LocalFileTimeToFileTime,
    FileTimeToDosDateTime,
    DosDateTimeToFileTime,
    GetLocalTime,
    GetTimeFormatA,
    CharUpperBuffA,
    CompareStringA,
    Sleep,
    HeapAlloc,
    HeapFree,
    GetProcessHeap,
    GetFileTime,
    GetACP,
    CreateProcessA,
    WaitForSingleObject,
    GetExitCodeProcess,
    TerminateProcess,
    QueryPerformanceCounter,
    QueryPerformanceFrequency,
    SetFileAttributesA,
    RemoveDirectoryA,
    GetModuleFileNameA,
    LoadLibraryA,
    GetProcAddress,
    FreeLibrary,
    VirtualQuery,
    GetHandleInformation,
    CopyFileA,
    GetFileInformationByHandle,
    SetFileInformationByHandle,
    FlushFileBuffers,
    SetFilePointer,
    GetFileInformationByHandleEx,
    GetFinalPathNameByHandleW,
    SystemFunction036,
    GetSystemTimeAsFileTime,
    GetErrorMode,
    SetErrorMode,
    SetUnhandledExceptionFilter,
    // Calls that only the console host's layer makes (platform/host/).
    FindFirstFileW,
    FindNextFileW,
    GetFileAttributesExA,
    CreateFileW,
    DeleteFileW,
    SetFilePointerEx,
    SetEndOfFile,
    MultiByteToWideChar,
    WideCharToMultiByte,
    SetConsoleCtrlHandler,
    CreateEventA,
    SetEvent,
    GetFullPathNameA,
    ReadDirectoryChangesW,
    GetOverlappedResult,
    CancelIo,
    OpenSCManagerA,
    CreateServiceA,
    ChangeServiceConfig2A,
    OpenServiceA,
    QueryServiceStatus,
    ControlService,
    DeleteService,
    CloseServiceHandle,
    StartServiceCtrlDispatcherA,
    RegisterServiceCtrlHandlerExA,
    SetServiceStatus,
    RegCreateKeyExA,
    RegSetValueExA,
    RegOpenKeyExA,
    RegQueryValueExA,
    RegDeleteKeyA,
    RegCloseKey,
    RegisterEventSourceW,
    ReportEventW,
    DeregisterEventSource,
    LoadLibraryExA,
    FormatMessageW,
    GetComputerNameA,
    GetCurrentProcessId,
    Count_
};

// Makes the `nth` call (1-based, counted from this arming) of `call` fail with `error`;
// with `sticky` every later call of that kind fails as well. A failed CloseHandle
// still closes the real handle.
void FailCall(Call call, int nth, uint32_t error, bool sticky = false);

// Makes the `nth` WriteFile (1-based, counted from this arming) store only its first
// `keep` bytes and report success with that count, as a write that fills a disk does.
void ShortenWrite(int nth, uint32_t keep);

// Runs `hook(context)` once, just before the `nth` call (1-based, counted from this
// arming) of `call` is made; the call then proceeds as usual. Lets a test act at a
// chosen moment inside an operation (create a file, try an open).
void BeforeCall(Call call, int nth, void (*hook)(void*), void* context);

// Makes the system clock that the library reads (SystemNow) run `ticks` (100 ns each)
// ahead of the real one, until the next reset: a test sees what the library does once
// time has passed, without waiting for it.
void ShiftClock(int64_t ticks);

// Removes every armed fault and sets every counter to zero.
void ResetFaults();

// Number of calls of `call` made since the last reset.
int CallCount(Call call);

}  // namespace carry::platform
