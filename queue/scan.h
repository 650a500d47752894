// Readiness test, counting, batch scanning and taking records from the queue.
#pragma once
#include <cstdint>

#include "carrylib.h"
#include "frame/instance.h"
#include "platform/listing.h"

namespace carry {

// A listed entry is ready when it is not empty, opens with all sharing refused, and
// still has the listed size once open.
bool IsFileReady(const TFileInstance& instance, const platform::DirEntry& entry);
// Counts the ready files of every mask (once per matching mask); sets MoreFiles to
// whether the count is above 0; leaves the queue as it is.
int32_t GetFilesCount(TFileInstance& instance);
// Empties the queue and fills it with the next batch of ready files.
void RescanSearchDirectory(TFileInstance& instance);
// Takes the first record of the queue, scanning first when the queue is empty and
// MoreFiles is set; 47 zero bytes when there is nothing to take.
TFileInfoRec GetFirstFile(TFileInstance& instance);
// Releases every queue entry.
void ClearFileQueue(TFileInstance& instance);

}  // namespace carry
