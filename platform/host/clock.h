// The local clock and pauses, for the console host.
#pragma once
#include <cstdint>
#include <string>

namespace carry::host {

// The local date and time as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();
// Suspends the calling thread for `milliseconds`.
void Pause(uint32_t milliseconds);

}  // namespace carry::host
