#include "carry/report/log_rotation.h"

#include "platform/host/host_files.h"

namespace carryhost {

Rotated RotateIfDue(const std::string& file, const LogRotation& rotation, uint64_t incoming) {
    uint64_t size = 0;
    if (rotation.size == 0 || !carry::host::RealFileSize(file, size) || size == 0 ||
        size + incoming <= rotation.size)
        return Rotated::No;
    // The oldest first, each renamed over the next: FILE.keep is replaced, a gap is skipped.
    for (uint32_t n = rotation.keep; n > 1; --n) {
        const std::string older = file + "." + std::to_string(n - 1);
        if (carry::host::IsFilePath(older))
            carry::host::RenameFileOver(older, file + "." + std::to_string(n));
    }
    return carry::host::RenameFileOver(file, file + ".1") ? Rotated::Yes : Rotated::Failed;
}

}  // namespace carryhost
