// The block loop of a transfer: one read, then the same bytes written to each target.
#pragma once
#include <cstdint>

#include "platform/file.h"

namespace carry {

// Bytes per block (not 65536).
inline constexpr uint32_t CopyBlockSize = 65535;

enum class CopyOutcome { Done, ReadFailed, MainWriteFailed, SecondWriteFailed };

// Whether the loop gives up the rest of the time slice after every block.
enum class YieldAfterBlock : bool { No, Yes };

// Copies `source` from its current position to its end into `main` and `second` (either
// may be null) through `buffer` of CopyBlockSize bytes, yielding the time slice after
// every block when asked. Reads until a block comes back shorter than CopyBlockSize; a failed read
// is reported as such, never taken for the end. A write must store every byte. `copied`
// receives the number of bytes read from the source.
CopyOutcome CopyBlocks(platform::File& source, platform::File* main, platform::File* second,
                       char* buffer, YieldAfterBlock yield, uint64_t& copied);

}  // namespace carry
