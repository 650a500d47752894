/*
 * Carries a file's bytes block by block to at most two targets and stops at the first failed read
 * or write, telling which one failed.
 */
#include "transfer/copy_loop.h"

#include "platform/text.h"

namespace carry {

CopyOutcome CopyBlocks(platform::File& source, platform::File* main, platform::File* second,
                       char* buffer, YieldAfterBlock yield, uint64_t& copied) {
    uint32_t got = 0;
    copied = 0;
    // A source of exactly 65535 bytes takes two passes: the second reads 0 bytes, passes on empty
    // writes and ends the loop.
    do {
        if (!source.Read(buffer, CopyBlockSize, got)) return CopyOutcome::ReadFailed;
        copied += got;
        if (main != nullptr && !main->Write(buffer, got)) return CopyOutcome::MainWriteFailed;
        if (second != nullptr && !second->Write(buffer, got))
            return CopyOutcome::SecondWriteFailed;
        if (yield == YieldAfterBlock::Yes) platform::YieldTimeSlice();
    } while (got == CopyBlockSize);
    return CopyOutcome::Done;
}

}  // namespace carry
