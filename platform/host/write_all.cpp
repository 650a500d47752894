/*
 * Stores a buffer through repeated writes, each resuming where the last one stopped.
 */
#include "platform/host/write_all.h"

namespace carry::host {

bool WriteAll(HANDLE file, const std::string& bytes) {
    constexpr size_t kBlock = 65536;
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const DWORD chunk = static_cast<DWORD>(left > kBlock ? kBlock : left);
        DWORD wrote = 0;
        if (!platform::Sys::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) ||
            wrote == 0)
            return false;
        // Advances by what was stored, not what was asked, so a short write continues.
        done += wrote;
    }
    return true;
}

}  // namespace carry::host
