#include "carry/report/log_rotation.h"

#include "platform/host/host_files.h"

namespace carryhost {

Rotated RotateIfDue(const std::string& file, const LogRotation& rotation, uint64_t incoming) {
    uint64_t size = 0;
    if (rotation.size == 0 || !carry::host::RealFileSize(file, size) || size == 0 ||
        size + incoming <= rotation.size)
        return Rotated::No;
    auto old = [&file](uint32_t n) { return file + "." + std::to_string(n); };
    // The oldest goes; each other moves up one, into the place the one above it left (a
    // gap is skipped). A rename that fails leaves its file in the way of the next.
    carry::host::RemoveFile(old(rotation.keep));
    for (uint32_t n = rotation.keep; n > 1; --n)
        if (carry::host::IsFilePath(old(n - 1))) carry::host::RenameFile(old(n - 1), old(n));
    // FILE.1 still there: renaming FILE over it would lose it. FILE goes on taking the
    // lines instead.
    if (carry::host::IsFilePath(old(1))) return Rotated::Failed;
    return carry::host::RenameFile(file, old(1)) ? Rotated::Yes : Rotated::Failed;
}

}  // namespace carryhost
