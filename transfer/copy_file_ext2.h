// Transfer of one file, comparing a taken name by size and CRC-32.
#pragma once
#include "frame/instance.h"
#include "transfer/transfer_args.h"

namespace carry {

// True when the file was transferred.
bool CopyFileExt2(TFileInstance& instance, const TransferArgs& args);

}  // namespace carry
