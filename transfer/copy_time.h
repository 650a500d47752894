// The last-write time that the copies of a transfer carry.
#pragma once
#include <cstdint>

#include "platform/file.h"

namespace carry {

// The record's `recTime` (a local MS-DOS date-time) as a file time; when it names no
// moment, as the 0 of a file dated before 1980 does, the source's own last-write time,
// read from its open handle with no round trip through the MS-DOS form. False when the
// system refuses the conversion or the read.
bool CopyTimeFor(uint32_t recTime, platform::File& source, platform::FileTime& time);

}  // namespace carry
