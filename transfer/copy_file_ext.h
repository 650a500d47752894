// Transfer of one file, refusing a taken name or diverting it into the duplicates folder.
#pragma once
#include "frame/instance.h"
#include "transfer/transfer_args.h"

namespace carry {

// Copies SourceDir + Rec.Name into DestDir (through TempDir when given) and, when given,
// into SecondDir in the same pass; every copy carries Rec.Time (the source's own time
// when Rec.Time names no moment) and is written out to the disk before the source of a
// move, held open from the copy on, is deleted through its handle. True when the file was
// transferred, or when DestDir already holds it with the source's whole size and the
// record's date and no SecondDir is given (then nothing is written). A move deletes the source after success
// only: a file found current must then hold the source's bytes too (one that differs
// counts as a taken name), and a file in SecondDir with the record's name, size, date and
// bytes is that copy delivered already, so that a move interrupted after its copies were
// made completes on the next call. A move whose source changes while it is copied fails
// and keeps the source. Directories lacking a trailing backslash get one. A false result leaves the reason in LastError, the source in place and
// no file of this call's making at any destination; a file that stood at a destination
// path before the call is never replaced. ArcName is cleared, then receives the main
// prefix when DestDubl is set and the second prefix when SecondDubl is set. CurrentDir is
// SourceDir (with its backslash) once the copies were whole, whatever follows; otherwise
// it is unchanged. A move into DestDir alone, whose rename into place is its only look at
// DestDir's name, answers what it finds there as a look before the copy would have:
// ArcName and CurrentDir included.
bool CopyFileExt(TFileInstance& instance, const TransferArgs& args);

}  // namespace carry
