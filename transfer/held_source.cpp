#include "transfer/held_source.h"

#include "platform/paths.h"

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

bool HeldSource::Delete() {
    if (withDelete_ && file_.IsOpen() && file_.MarkForDeletion(true)) {
        file_.Close();  // the handle goes in every case, and with it the file
    } else {
        file_.Close();
        platform::DeletePath(path_);
    }
    return !platform::IsExistingFile(path_);
}

}  // namespace carry
