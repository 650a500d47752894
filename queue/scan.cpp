#include "queue/scan.h"

#include "frame/interface_types.h"
#include "platform/file.h"
#include "platform/text.h"
#include "transfer/temp_names.h"

namespace carry {

using platform::DirEntry;
using platform::DirListing;

bool IsFileReady(const TFileInstance& instance, const DirEntry& entry) {
    if (entry.size == 0) return false;
    platform::File file =
        platform::File::Open(instance.CurrentDir.str() + entry.name, platform::Access::Read,
                             platform::ShareNone, platform::Disposition::OpenExisting);
    if (!file.IsOpen()) return false;
    // A different size means the file changed after it was listed.
    return file.Size32() == entry.size;
}

int32_t GetFilesCount(TFileInstance& instance) {
    int32_t count = 0;
    for (const std::string& mask : instance.MaskList) {
        DirListing listing(instance.CurrentDir.str() + mask);
        DirEntry entry;
        while (listing.Next(entry))
            if (!entry.IsDirectory() && IsFileReady(instance, entry)) ++count;
    }
    // With the flag set, GetFirstFile scans when it finds the queue empty.
    instance.MoreFiles = count > 0;
    return count;
}

namespace {

void AddToQueue(TFileInstance& instance, const DirEntry& entry) {
    TFileInfo info;  // all bytes zero
    // Upper-casing goes character by character in the ANSI code page: the record's name
    // is the upper-cased listed name, cut.
    const std::string upper = platform::UpperAnsi(entry.name);
    // Long names that agree up to the cut share one key, so they end as one entry.
    SetRecName(info.Rec, upper.substr(0, kRecNameCapacity));
    info.Rec.Size = static_cast<int32_t>(entry.size);
    info.Rec.Time = entry.dosTime;
    std::string key = RecName(info.Rec);
    if (key == upper) info.ListedName = entry.name;
    // An equal key keeps one entry: the later record takes its place.
    instance.FileQueue.insert_or_assign(std::move(key), info);
}

}  // namespace

void RescanSearchDirectory(TFileInstance& instance) {
    ClearFileQueue(instance);
    instance.MoreFiles = false;
    instance.HandedOut.ByRecord.clear();
    instance.HandedOut.Dir = instance.CurrentDir.str();
    // A move renames its source into the library's folder there before deleting it; one
    // cut off in between left it there, its copies all in place. Once per directory.
    if (!instance.CurrentDir.str().empty()) SweepLeftovers(instance, instance.CurrentDir.str());
    for (const std::string& mask : instance.MaskList) {
        DirListing listing(instance.CurrentDir.str() + mask);
        DirEntry entry;
        bool first = true;
        while (listing.Next(entry)) {
            if (entry.IsDirectory()) continue;  // directories are not part of the listing
            if (IsFileReady(instance, entry)) AddToQueue(instance, entry);
            // The first entry of a listing is never followed by the limit test.
            if (!first && instance.FileQueue.size() > instance.BatchLimit) {
                instance.MoreFiles = true;
                break;
            }
            first = false;
        }
        if (instance.MoreFiles) return;
    }
}

TFileInfoRec GetFirstFile(TFileInstance& instance) {
    if (instance.FileQueue.empty() && instance.MoreFiles) RescanSearchDirectory(instance);
    if (instance.FileQueue.empty()) {
        instance.CurrentFile = TFileInfoRec{};
    } else {
        auto first = instance.FileQueue.begin();
        instance.CurrentFile = first->second.Rec;
        if (!first->second.ListedName.empty())
            instance.HandedOut.ByRecord.insert_or_assign(first->first,
                                                         std::move(first->second.ListedName));
        instance.FileQueue.erase(first);
    }
    return instance.CurrentFile;
}

void ClearFileQueue(TFileInstance& instance) { instance.FileQueue.clear(); }

}  // namespace carry
