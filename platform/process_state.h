// What a DLL loaded into a process could change for the whole process, read so that the
// tests can hold the library to leaving it as it found it.
#pragma once
#include <cstdint>

namespace carry::platform {

struct ProcessState {
    uint32_t errorMode = 0;                 // which failures the system reports in a box
    const void* unhandledFilter = nullptr;  // the process's top-level exception filter
    bool operator==(const ProcessState&) const = default;
};

// The process's state now. Reading the exception filter sets it for an instant and puts
// it back; no other thread may set it meanwhile.
ProcessState ReadProcessState();

// Sets the process's error mode; answers the one before.
uint32_t SetProcessErrorMode(uint32_t mode);
// Makes `filter` (a function of the exception filter's type, or null) the process's
// top-level exception filter.
void SetUnhandledFilter(const void* filter);

}  // namespace carry::platform
