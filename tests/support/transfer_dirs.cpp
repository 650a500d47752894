/*
 * Builds a transfer's source file and its record from the same bytes and time, so the two agree on
 * size and date.
 */
#include "support/transfer_dirs.h"

#include "platform/faults.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"

namespace carry::test {

const TransferOp kTransferOps[2] = {{"CopyFileExt", &CopyFileExt, false},
                                    {"CopyFileExt2", &CopyFileExt2, true}};

TransferDirs::TransferDirs(uint32_t time) : time(time) { platform::ResetFaults(); }

TransferDirs::~TransferDirs() { platform::ResetFaults(); }

TransferArgs TransferDirs::Args(const std::string& name) {
    // Rewrites the source on each call, so Args can be called again after a move has deleted it.
    PutFile(in + name, Sent());
    TransferArgs a;
    a.SourceDir = in;
    a.DestDir = out;
    a.Rec = MakeRec(name, static_cast<int32_t>(bytes.size()), time);
    return a;
}

}  // namespace carry::test
