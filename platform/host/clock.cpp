/*
 * Reads the system clock as local text or as UTC file-time ticks, converts such ticks to Unix
 * seconds, and pauses the calling thread.
 */
#include "platform/host/clock.h"

#include <cstdio>

#include "platform/host/host_syscalls.h"
#include "platform/process.h"

namespace carry::host {

std::string LocalTimestamp() {
    SYSTEMTIME now{};
    platform::Sys::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text;
}

uint64_t FileTimeNow() {
    FILETIME now{};
    platform::HostSys::GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

double UnixSecondsOf(uint64_t fileTime) {
    constexpr uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 as a file time
    // Earlier times give 0, since the unsigned subtraction would wrap. 15,000,000 ticks past the
    // epoch give 1.5 seconds.
    return fileTime < kUnixEpoch ? 0.0 : (fileTime - kUnixEpoch) / 1e7;
}

void Pause(uint32_t milliseconds) { platform::SleepMs(milliseconds); }

}  // namespace carry::host
