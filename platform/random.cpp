/*
 * Requests random bytes through the gated SystemFunction036, the exported name of RtlGenRandom.
 */
#include "platform/random.h"

#include "platform/syscalls.h"

namespace carry::platform {

bool SystemRandom(void* buffer, uint32_t size) {
    return Sys::SystemFunction036(buffer, size) != FALSE;
}

}  // namespace carry::platform
