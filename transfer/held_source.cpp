#include "transfer/held_source.h"

#include "platform/paths.h"
#include "transfer/temp_names.h"

namespace carry {

using platform::Access;
using platform::Disposition;
using platform::File;

HeldSource HeldSource::Open(const std::string& path, bool deletable) {
    HeldSource source;
    source.path_ = path;
    if (deletable) {
        source.file_ = File::OpenWithDelete(path, Access::Read, platform::ShareNone,
                                            Disposition::OpenExisting);
        // Tells Delete whether this handle has the access that marking needs.
        source.withDelete_ = source.file_.IsOpen();
    }
    if (!source.file_.IsOpen())
        source.file_ = File::Open(path, Access::Read, platform::ShareNone,
                                  Disposition::OpenExisting);
    return source;
}

bool HeldSource::NoteState() {
    return file_.Size64(size_) && file_.WriteAndChangeTimes(written_, changed_);
}

bool HeldSource::Unchanged(const uint64_t* copied) {
    uint64_t size = 0;
    platform::FileTime written, changed;
    return (copied == nullptr || *copied == size_) && file_.Size64(size) && size == size_ &&
           file_.WriteAndChangeTimes(written, changed) && written.ticks == written_.ticks &&
           changed.ticks == changed_.ticks;
}

bool HeldSource::Park(std::string& parked) {
    const size_t cut = path_.find_last_of('\\');
    if (cut == std::string::npos) return false;
    std::string folder = path_.substr(0, cut + 1);
    folder += TempFolder;
    // A name that is taken already is passed over for another.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string name = NewTempName();
        if (name.empty()) return false;  // no name drawn: deleted under its own name
        parked = folder + name;
        if (file_.RenameTo(parked)) return true;
        if (file_.Error() == platform::kErrorPathNotFound) {
            platform::MakeDirectory(folder.substr(0, folder.size() - 1));
            if (file_.RenameTo(parked)) return true;
        }
        if (file_.Error() != platform::kErrorFileExists &&
            file_.Error() != platform::kErrorAlreadyExists)
            break;
    }
    return false;
}

bool HeldSource::Delete() {
    if (withDelete_ && file_.IsOpen()) {
        // A source kept after all goes back under its own name, which the record may give
        // in another case: read first, as the file system holds it. A name that cannot be
        // read spares the rename: the source is then deleted under its name.
        std::string own, parked;
        if (file_.OwnName(own) && Park(parked)) {
            const std::string home = Dir() + own;
            // The source's own name is free now; its file goes with the handle, and the
            // look for it is made in the small folder, not in the source directory.
            if (file_.MarkForDeletion(true)) {
                file_.Close();
                if (!platform::IsExistingFile(parked)) return true;
                // Kept all the same: it goes back under its own name, never left where a
                // sweep would take it for a leftover.
                uint32_t error = 0;
                platform::PlacePath(parked, home, error);
                return false;
            }
            file_.RenameTo(home);  // the mark refused: back under its name, as before
        }
        // The rename was refused (the directory refuses changes, or the folder cannot be
        // made there): deleted as before, and the source's own path checked.
        if (file_.MarkForDeletion(true)) {
            file_.Close();  // the handle goes in every case, and with it the file
            return !platform::IsExistingFile(path_);
        }
    }
    file_.Close();
    platform::DeletePath(path_);
    return !platform::IsExistingFile(path_);
}

}  // namespace carry
