#include "platform/system_clock.h"

#include "platform/syscalls.h"

namespace carry::platform {

FileTime SystemNow() {
    FILETIME now{};
    Sys::GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    if (ticks == 0) return {};
    return {ticks + static_cast<uint64_t>(ClockShift())};
}

}  // namespace carry::platform
