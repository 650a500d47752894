// The DLL's import table holds what the library calls and what the C and C++ run-time
// under it need, nothing more: no process, thread or memory-protection calls.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "abi/carry_dll.h"
#include "platform/call_names.h"

using carry::abi::CarryDll;

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What the DLL may import beyond the library's own call table, DLL by DLL.
std::map<std::string, std::set<std::string>> RunTimeImports() {
    return {
        {"kernel32.dll",
         {
             // The instance registry's lock.
             "AcquireSRWLockExclusive", "ReleaseSRWLockExclusive", "AcquireSRWLockShared",
             "ReleaseSRWLockShared", "InitializeSRWLock",
             // The thread primitives of the C++ run-time (platform/dll/runtime_threads.cpp).
             "TryAcquireSRWLockExclusive", "SleepConditionVariableSRW", "WakeConditionVariable",
             "WakeAllConditionVariable", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue",
             "GetCurrentThreadId", "GetLastError", "SetLastError",
             // The C run-time's start-up and its list of thread-local destructors.
             "InitializeCriticalSection", "DeleteCriticalSection", "EnterCriticalSection",
             "LeaveCriticalSection",
             // The unwinder: the frame tables' registration (32-bit) and the system's
             // unwinding (64-bit).
             "GetModuleHandleA", "GetModuleHandleW", "LoadLibraryA", "LoadLibraryW",
             "GetProcAddress", "FreeLibrary", "RaiseException", "RtlCaptureContext",
             "RtlLookupFunctionEntry", "RtlUnwindEx", "RtlVirtualUnwind",
             // The C run-time's multibyte conversions, which the C++ library's use.
             "MultiByteToWideChar", "WideCharToMultiByte", "IsDBCSLeadByteEx",
         }},
        {"msvcrt.dll",
         {
             "__mb_cur_max", "___mb_cur_max_func", "___lc_codepage_func", "__iob_func", "_iob",
             "_amsg_exit", "_errno", "_initterm", "_lock", "_unlock", "_read", "_close",
             "abort", "atoi", "calloc", "free", "malloc", "realloc", "fputc", "fputs",
             "fwrite", "localeconv", "setlocale", "memchr", "memcmp", "memcpy", "memmove",
             "memset", "strchr", "strcmp", "strerror", "strlen", "strncmp", "wcslen",
         }},
        {"user32.dll", {}},
        // The system's random generator (RtlGenRandom), which draws temporary names.
        {"advapi32.dll", {"SystemFunction036"}},
    };
}

class DllImports : public CarryDll {};

}  // namespace

TEST_F(DllImports, HoldOnlyWhatTheLibraryAndItsRunTimeCall) {
    std::map<std::string, std::set<std::string>> allowed = RunTimeImports();
    // The library's own calls: kernel32's, and the one of user32 (CharUpperBuffA); the one
    // of advapi32 is named above.
    for (const std::string& name : carry::platform::LibraryCallNames()) {
        if (name == "SystemFunction036") continue;
        allowed["kernel32.dll"].insert(name);
        allowed["user32.dll"].insert(name);
    }
    const std::vector<carry::platform::ImportEntry> imports = dll.ImportedFunctions();
    ASSERT_FALSE(imports.empty());
    for (const carry::platform::ImportEntry& entry : imports) {
        const auto module = allowed.find(Lower(entry.module));
        EXPECT_TRUE(module != allowed.end() && module->second.count(entry.name))
            << entry.module << " " << entry.name << " is not on the allow-list";
    }
}

TEST_F(DllImports, NameNoProcessThreadOrProtectionCall) {
    // What security reviews flag, named here so that a wider allow-list cannot let it in.
    const std::set<std::string> flagged = {
        "CreateProcessA", "CreateProcessW", "OpenProcess", "TerminateProcess",
        "GetThreadContext", "SetThreadContext", "SuspendThread", "ResumeThread",
        "SetProcessAffinityMask", "VirtualProtect", "VirtualAlloc", "WriteProcessMemory",
        "CreateRemoteThread", "CreateThread", "_beginthreadex"};
    for (const carry::platform::ImportEntry& entry : dll.ImportedFunctions())
        EXPECT_FALSE(flagged.count(entry.name)) << entry.module << " " << entry.name;
}
