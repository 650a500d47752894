// The sweep of what earlier transfers left under temporary names, as both transfers make
// it once their source is held.
#pragma once
#include "frame/instance.h"
#include "transfer/held_source.h"
#include "transfer/transfer_args.h"

namespace carry {

// Sweeps the temporary folders of every directory that the transfer writes in (DestDir,
// SecondDir, TempDir) and, for a move, of the source's own directory, where the move
// renames its source before deleting it. Each directory is swept once per instance.
void SweepTransferLeftovers(TFileInstance& instance, const TransferArgs& args,
                            const HeldSource& source);

}  // namespace carry
