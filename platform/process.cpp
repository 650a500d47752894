/*
 * Runs one child process at a time, optionally with its output sent to a file, and offers the
 * program's own path, a clock and a sleep. Release ends a child that still runs before giving up
 * its handle; Start and the destructor both go through it.
 */
#include "platform/process.h"

#include <vector>

#include "platform/tool_syscalls.h"

namespace carry::platform {

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release() {
    if (process_ == nullptr) return;
    // A wait of 0 only polls, so a child that has already exited is not terminated.
    if (!Wait(0)) Kill();
    CloseHandleReal(static_cast<HANDLE>(process_));
    process_ = nullptr;
}

bool ChildProcess::Start(const std::string& commandLine, const std::string& outputPath) {
    Release();  // an earlier child
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA takes a writable, zero-terminated buffer, hence the copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!outputPath.empty()) {
        // TRUE makes the handle inheritable; the child gets it only because CreateProcessA below
        // is also told to inherit.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        output = Sys::CreateFileA(outputPath.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE) return false;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nullptr;
        si.hStdOutput = output;
        si.hStdError = output;
    }
    const BOOL started = ToolSys::CreateProcessA(nullptr, line.data(), nullptr, nullptr,
                                             output != INVALID_HANDLE_VALUE, 0, nullptr,
                                             nullptr, &si, &pi);
    if (output != INVALID_HANDLE_VALUE) CloseHandleReal(output);  // the child holds its own
    if (!started) return false;
    CloseHandleReal(pi.hThread);
    process_ = pi.hProcess;
    return true;
}

bool ChildProcess::Wait(uint32_t milliseconds) {
    return process_ != nullptr &&
           Sys::WaitForSingleObject(static_cast<HANDLE>(process_), milliseconds) ==
               WAIT_OBJECT_0;
}

// A child still running gives STILL_ACTIVE (259), so wait for it first; with no child the answer
// is 0.
uint32_t ChildProcess::ExitCode() {
    DWORD code = 0;
    if (process_ != nullptr) ToolSys::GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
    return code;
}

void ChildProcess::Kill() {
    if (process_ == nullptr) return;
    ToolSys::TerminateProcess(static_cast<HANDLE>(process_), 1);
    // Termination finishes asynchronously, so this gives it up to five seconds.
    Sys::WaitForSingleObject(static_cast<HANDLE>(process_), 5000);
}

std::string ProgramPath() {
    char buffer[1024];
    const DWORD n = ToolSys::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, n);
}

double MonotonicSeconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    ToolSys::QueryPerformanceFrequency(&frequency);
    ToolSys::QueryPerformanceCounter(&now);
    // Ticks over ticks per second: 25,000,000 at 10 MHz is 2.5. Only the difference between two
    // readings is meaningful.
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void SleepMs(uint32_t milliseconds) { Sys::Sleep(milliseconds); }

}  // namespace carry::platform
