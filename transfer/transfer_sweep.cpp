#include "transfer/transfer_sweep.h"

#include "transfer/temp_names.h"

namespace carry {

void SweepTransferLeftovers(TFileInstance& instance, const TransferArgs& args,
                            const HeldSource& source) {
    SweepLeftovers(instance, args.DestDir);
    if (!args.SecondDir.empty()) SweepLeftovers(instance, args.SecondDir);
    if (args.DeleteSource) SweepLeftovers(instance, source.Dir());
    if (!args.TempDir.empty()) SweepLeftovers(instance, args.TempDir);
}

}  // namespace carry
