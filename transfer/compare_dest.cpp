#include "transfer/compare_dest.h"

#include <cstdint>
#include <cstring>

#include "fileops/queries.h"
#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/crc32.h"
#include "platform/memory.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "transfer/copy_loop.h"
#include "transfer/dest_prep.h"

namespace carry {
namespace {

// TheSourceItself: equal as found, but the file found is the source, or cannot be told
// from it.
enum class Finding { SizeDiffers, ContentDiffers, Identical, TheSourceItself, Unreadable };

// The low 32 bits of an open file's size; false when the system cannot tell it.
bool SizeOf(platform::File& file, uint32_t& size) {
    size = file.Size32();
    return size != 0xFFFFFFFFu || file.Error() == 0;
}

// True only when both open files told their identities (volume and file number) and
// these differ.
bool DistinctOpenFiles(platform::File& a, platform::File& b) {
    uint64_t va = 0, ia = 0, vb = 0, ib = 0;
    return a.Identity(va, ia) && b.Identity(vb, ib) && (va != vb || ia != ib);
}

// Opens a file for reading as the comparison does, letting writers and readers in.
platform::File OpenToCompare(const std::string& path) {
    return platform::File::Open(path, platform::Access::Read,
                                platform::ShareRead | platform::ShareWrite,
                                platform::Disposition::OpenExisting);
}

// Compares by size, and at equal size by CRC-32; `unreadable` names the file that
// could not be read. Each file is opened once, for its size, its CRC and, when they
// match, its identity; the source is read through `openSource` when given.
Finding Compare(const std::string& source, platform::File* openSource, const std::string& dest,
                std::string& unreadable) {
    platform::File sourceByPath;
    if (openSource == nullptr) {
        sourceByPath = OpenToCompare(source);
        openSource = &sourceByPath;
    }
    uint32_t sourceSize = 0, destSize = 0;
    if (!openSource->IsOpen() || !SizeOf(*openSource, sourceSize)) {
        unreadable = source;
        return Finding::Unreadable;
    }
    platform::File destFile = OpenToCompare(dest);
    // The source held with no sharing by the caller opens for no one else: a file found
    // that cannot be opened may be that very file.
    if (!destFile.IsOpen() && openSource != &sourceByPath &&
        platform::IsOpenFileAt(*openSource, dest))
        return Finding::TheSourceItself;
    if (!destFile.IsOpen() || !SizeOf(destFile, destSize)) {
        unreadable = dest;
        return Finding::Unreadable;
    }
    if (sourceSize != destSize) return Finding::SizeDiffers;
    const platform::FileCrcResult destCrc = platform::FileCrc32(destFile);
    if (!destCrc.ok) {
        unreadable = dest;
        return Finding::Unreadable;
    }
    const platform::FileCrcResult sourceCrc = platform::FileCrc32(*openSource);
    if (!sourceCrc.ok) {
        unreadable = source;
        return Finding::Unreadable;
    }
    if (sourceCrc.crc != destCrc.crc) return Finding::ContentDiffers;
    return DistinctOpenFiles(*openSource, destFile) ? Finding::Identical
                                                    : Finding::TheSourceItself;
}

// True when the file at `path` is this file delivered already under another name: the
// source's whole size, the record's date and the source's bytes.
bool IsDeliveredVariant(platform::File& source, const TFileInfoRec& rec, const std::string& path) {
    uint64_t size = 0, wanted = 0;
    uint32_t date = 0;
    bool same = false;
    return platform::ProbePath(path, size, date) == platform::Probe::File &&
           source.Size64(wanted) && size == wanted && date == rec.Time &&
           SameBytes(source, path, same) && same;
}

// The answer for a file found that differs: a new name with the flag, a refusal without.
// With `openSource`, a variant that the search passes over and that holds this file
// already (a transfer cut short after it wrote there) is the copy delivered.
DestDecision Differing(TFileInstance& instance, const std::string& targetDir, TFileInfoRec& rec,
                       bool dublFlag, bool sizeDiffers, platform::File* openSource) {
    const std::string name = RecName(rec);
    if (!dublFlag) {
        instance.LastError = msg::CompareLead + (targetDir + name) +
                             (sizeDiffers ? msg::CompareSizeDiffers : msg::CompareContentDiffers);
        return {};
    }
    // Keep the file found and write beside it under a name that is free.
    std::string dir = targetDir;
    std::string newName = name;
    bool delivered = false;
    if (openSource == nullptr) {
        MakeUniqueName(instance, dir, newName);
    } else {
        const TFileInfoRec wanted = rec;
        MakeUniqueName(
            instance, dir, newName,
            [&](const std::string& path) { return IsDeliveredVariant(*openSource, wanted, path); },
            delivered);
    }
    if (dir.empty()) return {};
    SetRecName(rec, newName);
    return {targetDir, delivered};
}

}  // namespace

DestDecision CompareDestFile(TFileInstance& instance, const std::string& targetDir,
                             TFileInfoRec& rec, bool dublFlag, const std::string& sourcePath,
                             platform::File* openSource) {
    const std::string destPath = targetDir + RecName(rec);
    if (!FileExistsAt(destPath)) return {targetDir, false};

    std::string unreadable;
    const Finding finding = Compare(sourcePath, openSource, destPath, unreadable);
    switch (finding) {
        case Finding::Unreadable:
            instance.LastError = msg::CompareReadFailed + unreadable + '"';
            return {};
        case Finding::TheSourceItself:
            // A destination that is the source's directory: the file found is no copy.
            instance.LastError = msg::CompareLead + ('"' + destPath + '"') + msg::CompareExists;
            return {};
        case Finding::Identical:
            return {targetDir, true};
        case Finding::SizeDiffers:
        case Finding::ContentDiffers:
            break;
    }
    return Differing(instance, targetDir, rec, dublFlag, finding == Finding::SizeDiffers,
                     openSource);
}

DestDecision DecideDiffering(TFileInstance& instance, const std::string& targetDir,
                             TFileInfoRec& rec, bool dublFlag, platform::File* openSource) {
    return Differing(instance, targetDir, rec, dublFlag, false, openSource);
}

bool SameBytes(platform::File& source, const std::string& path, bool& same) {
    same = false;
    platform::File other =
        platform::File::Open(path, platform::Access::Read, platform::ShareRead,
                             platform::Disposition::OpenExisting);
    platform::Buffer a = platform::Buffer::Allocate(CopyBlockSize);
    platform::Buffer b = platform::Buffer::Allocate(CopyBlockSize);
    if (!other.IsOpen() || !a || !b || !source.Rewind()) return false;
    for (;;) {
        uint32_t gotA = 0, gotB = 0;
        if (!source.Read(a.data(), CopyBlockSize, gotA) ||
            !other.Read(b.data(), CopyBlockSize, gotB))
            return false;
        if (gotA != gotB || std::memcmp(a.data(), b.data(), gotA) != 0) break;
        if (gotA == 0) {
            same = true;
            break;
        }
    }
    return source.Rewind();
}

}  // namespace carry
