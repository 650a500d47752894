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

void Pause(uint32_t milliseconds) { platform::SleepMs(milliseconds); }

}  // namespace carry::host
