/*
 * Ties a new file to an object, whose destructor deletes it unless Keep was called.
 */
#include "transfer/new_target.h"

#include "platform/paths.h"

namespace carry {

NewTarget::~NewTarget() { Discard(); }

bool NewTarget::Create(const std::string& path) {
    file_ = platform::File::Open(path, platform::Access::Write, platform::ShareNone,
                                 platform::Disposition::CreateNew);
    // Returning before `created_` is set keeps Discard away from a file that already stood there.
    if (!file_.IsOpen()) return false;
    path_ = path;
    created_ = true;
    return true;
}

void NewTarget::Discard() {
    if (!created_) return;
    file_.Close();
    platform::DeletePath(path_);
    created_ = false;
}

}  // namespace carry
