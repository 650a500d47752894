/*
 * Queries a drive's free space as the caller may use it, so a per-user quota lowers the answer.
 */
#include "platform/disk.h"

#include "platform/syscalls.h"

namespace carry::platform {

int64_t FreeBytes(const std::string& root) {
    ULARGE_INTEGER available;
    if (!Sys::GetDiskFreeSpaceExA(root.c_str(), &available, nullptr, nullptr)) return -1;
    return static_cast<int64_t>(available.QuadPart);
}

}  // namespace carry::platform
