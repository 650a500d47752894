// The local clock and pauses, for the console host.
#pragma once
#include <cstdint>
#include <string>

namespace carry::host {

// The local date and time as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();
// The system's clock (UTC) in 100-ns units since 1601, as file times are given; 0 when
// the system does not tell it.
uint64_t FileTimeNow();
// Seconds since 1970-01-01 UTC of a file time (as FileTimeNow gives it).
double UnixSecondsOf(uint64_t fileTime);
// Suspends the calling thread for `milliseconds`.
void Pause(uint32_t milliseconds);

}  // namespace carry::host
