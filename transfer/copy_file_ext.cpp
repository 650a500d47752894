// Not yet available: fails with a message and touches no file.
#include "transfer/copy_file_ext.h"

namespace carry {

bool CopyFileExt(TFileInstance& instance, const TransferArgs&) {
    instance.LastError = "CopyFileExt: not available in this build";
    return false;
}

}  // namespace carry
