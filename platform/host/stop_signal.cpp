#include "platform/host/stop_signal.h"

#include <atomic>

#include "platform/host/host_syscalls.h"

namespace carry::host {
namespace {

using platform::HostSys::CreateEventA;
using platform::HostSys::SetConsoleCtrlHandler;
using platform::HostSys::SetEvent;

std::atomic<int> g_signal{static_cast<int>(StopSignal::None)};
HANDLE g_finished = nullptr;  // set once the program has finished after a stop

// How long the handler of a closing console holds the process for the file in hand; the
// system allows a few seconds before it ends the process anyway.
constexpr DWORD kCloseGraceMs = 4500;

void Record(StopSignal signal) {
    int none = static_cast<int>(StopSignal::None);
    g_signal.compare_exchange_strong(none, static_cast<int>(signal));
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            Record(StopSignal::CtrlC);
            return TRUE;
        case CTRL_BREAK_EVENT:
            Record(StopSignal::CtrlBreak);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            Record(StopSignal::ConsoleClosed);
            // Returning ends the process: wait until the loop has closed its work.
            if (g_finished != nullptr)
                platform::Sys::WaitForSingleObject(g_finished, kCloseGraceMs);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool InstallStopHandler() {
    if (g_finished == nullptr) g_finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != FALSE;
}

void RaiseStopSignal(StopSignal signal) { Record(signal); }

StopSignal PendingStopSignal() { return static_cast<StopSignal>(g_signal.load()); }

void StopCompleted() {
    if (g_finished != nullptr) SetEvent(g_finished);
}

}  // namespace carry::host
