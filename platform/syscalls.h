// The table through which platform/ makes every operating-system call. Each entry has
// the real function's type; Sys::Name(...) calls it unless a test armed a fault for it,
// and shows a file call to the observer that a test or benchmark put in place.
#pragma once
#include "platform/call_trace_gate.h"
#include "platform/faults.h"
#include "platform/win.h"

namespace carry::platform {

// name, value returned when a fault is injected
#define CARRY_SYSCALLS(X)                           \
    X(CreateFileA, INVALID_HANDLE_VALUE)            \
    X(ReadFile, FALSE)                              \
    X(WriteFile, FALSE)                             \
    X(CloseHandle, FALSE)                           \
    X(GetFileSize, INVALID_FILE_SIZE)               \
    X(SetFileTime, FALSE)                           \
    X(GetFileAttributesA, INVALID_FILE_ATTRIBUTES)  \
    X(FindFirstFileA, INVALID_HANDLE_VALUE)         \
    X(FindNextFileA, FALSE)                         \
    X(FindClose, FALSE)                             \
    X(DeleteFileA, FALSE)                           \
    X(MoveFileExA, FALSE)                           \
    X(CreateDirectoryA, FALSE)                      \
    X(GetDiskFreeSpaceExA, FALSE)                   \
    X(FileTimeToLocalFileTime, FALSE)               \
    X(LocalFileTimeToFileTime, FALSE)               \
    X(FileTimeToDosDateTime, FALSE)                 \
    X(DosDateTimeToFileTime, FALSE)                 \
    X(GetLocalTime, 0)                              \
    X(GetTimeFormatA, 0)                            \
    X(CharUpperBuffA, 0)                            \
    X(CompareStringA, 0)                            \
    X(Sleep, 0)                                     \
    X(HeapAlloc, nullptr)                           \
    X(HeapFree, FALSE)                              \
    X(GetProcessHeap, nullptr)                      \
    X(GetFileTime, FALSE)                           \
    X(GetACP, 0)                                    \
    X(WaitForSingleObject, WAIT_FAILED)             \
    X(SetFileAttributesA, FALSE)                    \
    X(RemoveDirectoryA, FALSE)                      \
    X(GetFileInformationByHandle, FALSE)            \
    X(SetFileInformationByHandle, FALSE)            \
    X(FlushFileBuffers, FALSE)                      \
    X(SetFilePointer, INVALID_SET_FILE_POINTER)     \
    X(GetFileInformationByHandleEx, FALSE)          \
    X(GetFinalPathNameByHandleW, 0)                 \
    X(SystemFunction036, FALSE)                     \
    X(GetSystemTimeAsFileTime, 0)                   \
    X(MultiByteToWideChar, 0)                       \
    X(WideCharToMultiByte, 0)

struct SyscallTable {
#define CARRY_TABLE_FIELD(name, fail) decltype(&::name) name;
    CARRY_SYSCALLS(CARRY_TABLE_FIELD)
#undef CARRY_TABLE_FIELD
};

// The live table, filled once and never written again, so any thread may read it.
const SyscallTable& Syscalls();

// Counts the call and answers whether a fault armed for it fires now; when it fires,
// the thread's last error is already set to the armed code. Safe from any thread.
bool FaultFires(Call call);

// The shift that a test put on the system clock (ShiftClock), in 100 ns ticks.
int64_t ClockShift();

// Applies an armed short write: answers the byte count to hand to the real WriteFile.
DWORD WriteLength(DWORD requested);

// Closes the handle for real in every case; reports failure when the kernel refused or
// when a test armed a CloseHandle fault, so a faked failure never leaks a handle.
BOOL CloseHandleReal(HANDLE handle);

namespace Sys {
#define CARRY_GATE(name, fail)                                            \
    template <typename... A>                                              \
    inline auto name(A... args) -> decltype(Syscalls().name(args...)) {   \
        using R = decltype(Syscalls().name(args...));                     \
        if (FaultFires(Call::name)) return static_cast<R>(fail);          \
        if constexpr (IsFileCall(Call::name))                             \
            if (CallsObserved())                                          \
                return ObservedCallOf<Call::name>(Syscalls().name, args...); \
        return Syscalls().name(args...);                                  \
    }
CARRY_SYSCALLS(CARRY_GATE)
#undef CARRY_GATE
}  // namespace Sys

}  // namespace carry::platform
