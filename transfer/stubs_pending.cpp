// Transfers not yet available: each fails with a message and touches no file.
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"

namespace carry {

bool CopyFileExt(TFileInstance& instance, const TransferArgs&) {
    instance.LastError = "CopyFileExt: not available in this build";
    return false;
}

bool CopyFileExt2(TFileInstance& instance, const TransferArgs&) {
    instance.LastError = "CopyFileExt2: not available in this build";
    return false;
}

}  // namespace carry
