// Transfer of one file, refusing a taken name or diverting it into the duplicates folder.
#pragma once
#include "frame/instance.h"
#include "transfer/transfer_args.h"

namespace carry {

// True when the file was transferred or the destination already held it.
bool CopyFileExt(TFileInstance& instance, const TransferArgs& args);

}  // namespace carry
