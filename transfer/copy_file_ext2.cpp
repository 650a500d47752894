// Not yet available: fails with a message and touches no file.
#include "transfer/copy_file_ext2.h"

namespace carry {

bool CopyFileExt2(TFileInstance& instance, const TransferArgs&) {
    instance.LastError = "CopyFileExt2: not available in this build";
    return false;
}

}  // namespace carry
