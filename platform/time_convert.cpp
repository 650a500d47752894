/*
 * Converts in two gated steps with local time in between; the first step to fail ends the
 * conversion with false.
 */
#include "platform/time_convert.h"

#include "platform/syscalls.h"

namespace carry::platform {

bool UtcFileTimeToDos(const FILETIME& utc, uint32_t& dosDateTime) {
    FILETIME local;
    WORD date = 0;
    WORD time = 0;
    if (!Sys::FileTimeToLocalFileTime(&utc, &local)) return false;
    if (!Sys::FileTimeToDosDateTime(&local, &date, &time)) return false;
    // Date 0x5A21 and time 0x6000 pack into 0x5A216000; the output is written only after both
    // steps succeed.
    dosDateTime = (static_cast<uint32_t>(date) << 16) | time;
    return true;
}

bool DosToUtcFileTime(uint32_t dosDateTime, FILETIME& utc) {
    FILETIME local;
    if (!Sys::DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16),
                                    static_cast<WORD>(dosDateTime & 0xFFFF), &local))
        return false;
    return Sys::LocalFileTimeToFileTime(&local, &utc) != FALSE;
}

}  // namespace carry::platform
