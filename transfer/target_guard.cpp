#include "transfer/target_guard.h"

#include <utility>

#include "frame/messages.h"
#include "platform/paths.h"
#include "transfer/temp_names.h"

namespace carry {

CreatedTarget::CreatedTarget(CreatedTarget&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      folder_(std::move(other.folder_)),
      refusal_(other.refusal_),
      owned_(std::exchange(other.owned_, false)),
      marked_(std::exchange(other.marked_, false)),
      error_(other.error_) {}

CreatedTarget& CreatedTarget::operator=(CreatedTarget&& other) noexcept {
    if (this != &other) {
        Discard();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        folder_ = std::move(other.folder_);
        refusal_ = other.refusal_;
        owned_ = std::exchange(other.owned_, false);
        marked_ = std::exchange(other.marked_, false);
        error_ = other.error_;
    }
    return *this;
}

CreatedTarget::~CreatedTarget() { Discard(); }

void CreatedTarget::Discard() {
    if (owned_ && file_.IsOpen() && !marked_) marked_ = file_.MarkForDeletion(true);
    // Noted before Close, which ends the open state; otherwise the deletion by path would run too
    // and could hit a newer file of that name.
    const bool deletedByClose = file_.IsOpen() && marked_;
    file_.Close();
    if (owned_ && !deletedByClose) platform::DeletePath(path_);
    owned_ = false;
    marked_ = false;
}

CreatedTarget CreatedTarget::CreateNew(const std::string& path) {
    CreatedTarget target;
    target.path_ = path;
    target.file_ = platform::File::OpenWithDelete(
        path, platform::Access::Write, platform::ShareNone, platform::Disposition::CreateNew);
    if (!target.file_.IsOpen()) {
        target.error_ = target.file_.Error();
        return target;
    }
    target.owned_ = true;
    target.marked_ = target.file_.MarkForDeletion(true);
    return target;
}

CreatedTarget CreatedTarget::CreateTemp(const std::string& dir) {
    std::string folder = dir;
    folder += TempFolder;
    const std::string folderPath = folder.substr(0, folder.size() - 1);
    CreatedTarget target;
    Refusal refusal = Refusal::File;
    // A name that is taken already is passed over for another.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string name = NewTempName();
        if (name.empty()) {
            refusal = Refusal::NoName;
            break;
        }
        const std::string path = folder + name;
        target = CreateNew(path);
        if (target.IsOpen()) return target;
        if (target.Error() == platform::kErrorPathNotFound) {
            platform::MakeDirectory(folderPath);
            target = CreateNew(path);
            if (target.IsOpen()) return target;
        }
        if (target.Error() != platform::kErrorFileExists &&
            target.Error() != platform::kErrorAlreadyExists)
            break;
    }
    // Asked only once the creation failed: a folder that is not a directory now could not
    // be made (a file of its name, a directory that refuses it).
    if (refusal == Refusal::File && !platform::IsDirectory(folderPath)) refusal = Refusal::Folder;
    target.refusal_ = refusal;
    target.folder_ = folderPath;
    return target;
}

std::string CreatedTarget::RefusalMessage(std::string fileMessage) const {
    switch (refusal_) {
        case Refusal::Folder: return msg::TempFolderFailed + folder_;
        case Refusal::NoName: return msg::TempNameFailed + folder_;
        case Refusal::File: break;
    }
    return fileMessage;
}

CreatedTarget::Placed CreatedTarget::Place(const std::string& finalPath) {
    // Renamed through the handle that wrote it: the copy is held from its creation to the
    // commit, so no sweep of leftovers and no other program can take it in between, and
    // a transfer that does not commit discards it through that handle.
    if (file_.RenameTo(finalPath)) {
        path_ = finalPath;
        return Placed::Done;
    }
    error_ = file_.Error();
    // Judged by what stands there: a directory of that name refuses the rename too.
    return platform::IsExistingFile(finalPath) ? Placed::Taken : Placed::Failed;
}

bool CreatedTarget::Seal() {
    // Flushed while still marked: if this fails, the incomplete file still goes when it is closed.
    if (!file_.Flush()) return false;
    if (marked_) {
        if (!file_.MarkForDeletion(false)) return false;
        marked_ = false;
    }
    return true;
}

}  // namespace carry
