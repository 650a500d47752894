// How the system-call gate (platform/syscalls.h) shows file calls to an observer
// (platform/call_trace.h): which calls are shown, and for each the reading of its
// arguments and of its answer.
#pragma once
#include "platform/call_trace.h"
#include "platform/faults.h"
#include "platform/win.h"

namespace carry::platform {

// The calls that an observer sees.
constexpr bool IsFileCall(Call call) {
    switch (call) {
        case Call::CreateFileA:
        case Call::ReadFile:
        case Call::WriteFile:
        case Call::SetFilePointer:
        case Call::SetFilePointerEx:
        case Call::SetFileTime:
        case Call::SetEndOfFile:
        case Call::FlushFileBuffers:
        case Call::SetFileInformationByHandle:
        case Call::DeleteFileA:
        case Call::MoveFileExA:
        case Call::CreateDirectoryA:
        case Call::RemoveDirectoryA:
        case Call::GetFileAttributesA:
        case Call::FindFirstFileA:
        case Call::CloseHandle:
            return true;
        default:
            return false;
    }
}

// Set while an observer is in place; read on every file call.
extern CallObserver g_fileCallObserver;

inline bool CallsObserved() {
    return __atomic_load_n(&g_fileCallObserver, __ATOMIC_RELAXED) != nullptr;
}

// Hands `call` to the observer, keeping the thread's last error; calls that the
// observer itself makes are not shown.
void NotifyObserver(const ObservedCall& call);

template <Call C>
struct CallTag {};

// Each reads its call's arguments into `out`; with `result` (once the call returned) it
// reads the answer as well.
void Describe(CallTag<Call::CreateFileA>, ObservedCall& out, const HANDLE* result, LPCSTR path,
              DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
              DWORD flags, HANDLE templateFile);
void Describe(CallTag<Call::ReadFile>, ObservedCall& out, const BOOL* result, HANDLE file,
              LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
void Describe(CallTag<Call::WriteFile>, ObservedCall& out, const BOOL* result, HANDLE file,
              LPCVOID buffer, DWORD size, LPDWORD put, LPOVERLAPPED overlapped);
void Describe(CallTag<Call::SetFilePointer>, ObservedCall& out, const DWORD* result,
              HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
void Describe(CallTag<Call::SetFilePointerEx>, ObservedCall& out, const BOOL* result,
              HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER reached, DWORD method);
void Describe(CallTag<Call::SetFileTime>, ObservedCall& out, const BOOL* result, HANDLE file,
              const FILETIME* created, const FILETIME* accessed, const FILETIME* written);
void Describe(CallTag<Call::SetEndOfFile>, ObservedCall& out, const BOOL* result, HANDLE file);
void Describe(CallTag<Call::FlushFileBuffers>, ObservedCall& out, const BOOL* result,
              HANDLE file);
void Describe(CallTag<Call::SetFileInformationByHandle>, ObservedCall& out, const BOOL* result,
              HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
void Describe(CallTag<Call::DeleteFileA>, ObservedCall& out, const BOOL* result, LPCSTR path);
void Describe(CallTag<Call::MoveFileExA>, ObservedCall& out, const BOOL* result, LPCSTR from,
              LPCSTR to, DWORD flags);
void Describe(CallTag<Call::CreateDirectoryA>, ObservedCall& out, const BOOL* result,
              LPCSTR path, LPSECURITY_ATTRIBUTES security);
void Describe(CallTag<Call::RemoveDirectoryA>, ObservedCall& out, const BOOL* result,
              LPCSTR path);
void Describe(CallTag<Call::GetFileAttributesA>, ObservedCall& out, const DWORD* result,
              LPCSTR path);
void Describe(CallTag<Call::FindFirstFileA>, ObservedCall& out, const HANDLE* result,
              LPCSTR pattern, LPWIN32_FIND_DATAA found);
void Describe(CallTag<Call::CloseHandle>, ObservedCall& out, const BOOL* result, HANDLE file);

// Makes the call `fn(args...)` and shows it to the observer before and after.
template <Call C, typename F, typename... A>
auto ObservedCallOf(F fn, A... args) -> decltype(fn(args...)) {
    using R = decltype(fn(args...));
    ObservedCall call;
    call.call = C;
    Describe(CallTag<C>{}, call, static_cast<const R*>(nullptr), args...);
    NotifyObserver(call);
    const R result = fn(args...);
    call.done = true;
    call.error = ::GetLastError();
    Describe(CallTag<C>{}, call, &result, args...);
    NotifyObserver(call);
    ::SetLastError(call.error);
    return result;
}

}  // namespace carry::platform
