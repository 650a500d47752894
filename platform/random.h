// Bytes from the system's random generator, for names that no other process or machine
// may pick.
#pragma once
#include <cstdint>

namespace carry::platform {

// Fills `buffer` with `size` bytes from the system's cryptographic generator
// (RtlGenRandom). False when the system refuses; the buffer is then not to be used.
bool SystemRandom(void* buffer, uint32_t size);

}  // namespace carry::platform
