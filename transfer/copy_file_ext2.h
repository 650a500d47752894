// Transfer of one file, comparing a taken name by size and CRC-32.
#pragma once
#include "frame/instance.h"
#include "transfer/transfer_args.h"

namespace carry {

// Copies SourceDir + Rec.Name into DestDir (staged in TempDir first when given) and,
// when SecondDir is given, into SecondDir, each under the name that CompareDestFile
// allows; a destination that already holds an identical file gets no copy (it is
// delivered; for a move only once its bytes are proven equal). Every copy carries
// Rec.Time (the source's own time when Rec.Time names no moment) and is written out to
// the disk before the source of a move, held open from the copy on, is deleted.
// True only when all of it succeeded. On false, LastError says why, the source stays and
// no file that this call created remains. A target is always created new: no existing
// file is ever replaced. Once the source is found, LastError and ArcFileName start
// empty, ArcName holds the second copy's prefix (empty without one) and ArcFileName the
// second copy's name after a success; CurrentDir is back at its value of the call's
// start on every way out.
bool CopyFileExt2(TFileInstance& instance, const TransferArgs& args);

}  // namespace carry
