/*
 * Prefers the record's time; a refused conversion fails the call instead of falling back to the
 * source's time.
 */
#include "transfer/copy_time.h"

namespace carry {

bool CopyTimeFor(uint32_t recTime, platform::File& source, platform::FileTime& time) {
    if (platform::IsValidDosDateTime(recTime)) return platform::FileTimeFromDos(recTime, time);
    return source.LastWrite(time);
}

}  // namespace carry
