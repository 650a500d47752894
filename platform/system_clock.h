// The system's clock, as file times count it.
#pragma once
#include "platform/file.h"

namespace carry::platform {

// Now, in UTC, in the ticks that file times use (100 ns since 1601), as this machine's
// clock tells it; a test may move it ahead (ShiftClock). Zero ticks when the system does
// not answer.
FileTime SystemNow();

}  // namespace carry::platform
