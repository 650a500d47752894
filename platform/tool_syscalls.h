// The system calls that only the test, benchmark and host programs make (child processes,
// the clock, loaded modules, the system's own copy, setting a file's length). They go through the same fault
// machinery (platform/faults.h) but live in a table of their own, which the DLL never
// links, so that the DLL imports none of them.
#pragma once
#include "platform/syscalls.h"

namespace carry::platform {

// name, value returned when a fault is injected
#define CARRY_TOOL_SYSCALLS(X)                    \
    X(CreateProcessA, FALSE)                      \
    X(GetExitCodeProcess, FALSE)                  \
    X(TerminateProcess, FALSE)                    \
    X(QueryPerformanceCounter, FALSE)             \
    X(QueryPerformanceFrequency, FALSE)           \
    X(GetModuleFileNameA, 0)                      \
    X(LoadLibraryA, nullptr)                      \
    X(GetProcAddress, nullptr)                    \
    X(FreeLibrary, FALSE)                         \
    X(VirtualQuery, 0)                            \
    X(GetHandleInformation, FALSE)                \
    X(CopyFileA, FALSE)                           \
    X(SetFilePointerEx, FALSE)                    \
    X(SetEndOfFile, FALSE)

struct ToolSyscallTable {
#define CARRY_TOOL_TABLE_FIELD(name, fail) decltype(&::name) name;
    CARRY_TOOL_SYSCALLS(CARRY_TOOL_TABLE_FIELD)
#undef CARRY_TOOL_TABLE_FIELD
};

// The live table of the programs' own calls.
ToolSyscallTable& ToolSyscalls();

namespace ToolSys {
#define CARRY_TOOL_GATE(name, fail)                                           \
    template <typename... A>                                                  \
    inline auto name(A... args) -> decltype(ToolSyscalls().name(args...)) {   \
        using R = decltype(ToolSyscalls().name(args...));                     \
        if (FaultFires(Call::name)) return static_cast<R>(fail);              \
        return ToolSyscalls().name(args...);                                  \
    }
CARRY_TOOL_SYSCALLS(CARRY_TOOL_GATE)
#undef CARRY_TOOL_GATE
}  // namespace ToolSys

}  // namespace carry::platform
