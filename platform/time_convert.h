// Conversions between UTC file times and local MS-DOS date-times (platform-internal).
#pragma once
#include "platform/win.h"
#include <cstdint>

namespace carry::platform {

// UTC file time to a local MS-DOS date-time (date high, time low). Odd seconds drop.
bool UtcFileTimeToDos(const FILETIME& utc, uint32_t& dosDateTime);
// Local MS-DOS date-time to a UTC file time.
bool DosToUtcFileTime(uint32_t dosDateTime, FILETIME& utc);

}  // namespace carry::platform
