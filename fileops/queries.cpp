/*
 * Answers questions about a record's file by asking the file system on each call, with nothing
 * cached. The queries on a record get their path from RecPath, and the two that open the file test
 * existence first, so a missing file and one that will not open give different answers.
 */
#include "fileops/queries.h"

#include "frame/interface_types.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace carry {

using platform::Access;
using platform::Disposition;
using platform::File;

bool IsDirExists(const std::string& path) { return platform::IsDirectory(path); }

bool FileExistsAt(const std::string& path) { return platform::IsExistingFile(path); }

std::string RecPath(const TFileInstance& instance, const TFileInfoRec& rec) {
    return instance.CurrentDir.str() + RecName(rec);
}

uint8_t IsFileExists(const TFileInstance& instance, const TFileInfoRec& rec) {
    const std::string path = RecPath(instance, rec);
    if (!FileExistsAt(path)) return 1;
    // Shares with writers, so a file still being written can be measured; GetFileSizeEx shuts them
    // out.
    File file = File::Open(path, Access::Read, platform::ShareRead | platform::ShareWrite,
                           Disposition::OpenExisting);
    if (!file.IsOpen()) return 3;
    const uint32_t size = file.Size32();
    return size == static_cast<uint32_t>(rec.Size) ? 0 : 2;
}

int32_t GetFileSizeEx(const TFileInstance& instance, const TFileInfoRec& rec) {
    const std::string path = RecPath(instance, rec);
    if (!FileExistsAt(path)) return 0;
    File file = File::Open(path, Access::ReadWrite, platform::ShareRead,
                           Disposition::OpenExisting);
    if (!file.IsOpen()) return -1;
    // Sizes from 2 GiB can turn negative: 3000000000 comes back as -1294967296.
    return static_cast<int32_t>(file.Size32());
}

uint32_t GetFileDateEx(const TFileInstance& instance, const TFileInfoRec& rec) {
    uint32_t dos = 0;
    return platform::LastWriteDosOf(RecPath(instance, rec), dos) ? dos : 0;
}

}  // namespace carry
