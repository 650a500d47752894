/*
 * Sets a file's time from a record, or deletes a file, and answers with a bool. Both build the
 * path from the instance's CurrentDir, but only the dating writes LastError.
 */
#include "fileops/date_delete.h"

#include "fileops/queries.h"
#include "frame/messages.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace carry {

using platform::Access;
using platform::Disposition;
using platform::File;

bool SetFileAttr(TFileInstance& instance, const TFileInfoRec& rec) {
    const std::string path = RecPath(instance, rec);
    try {
        // Sharing admits readers only, so the open fails while another handle is writing.
        File file = File::Open(path, Access::Write, platform::ShareRead,
                               Disposition::OpenExisting);
        if (!file.IsOpen()) {
            instance.LastError = msg::OpenFailed + path;
            return false;
        }
        // A refused time fails the call but leaves LastError as it was.
        const bool dated = file.SetLastWriteDos(rec.Time);
        file.Close();
        return dated;
    } catch (...) {
        instance.LastError = msg::DateFailed + path;
        return false;
    }
}

bool DeleteFileEx(TFileInstance& instance, const std::string& fileName) {
    const std::string path = instance.CurrentDir.str() + fileName;
    // A directory of that name counts as no file: it stays, and the answer is true.
    if (!FileExistsAt(path)) return true;
    return platform::DeletePath(path);
}

}  // namespace carry
