// The gate of CopyFileExt2 for each destination: compares a file of the same name found
// there with the source, by size and CRC-32, and answers where to write.
#pragma once
#include <string>

#include "carrylib.h"
#include "frame/instance.h"

namespace carry {

// Looks for targetDir + Rec.Name and answers the prefix to write the file under
// (targetDir), or empty for a refusal with the reason in LastError. `sourcePath` is the
// file to compare with (the source, or a staged copy of it).
//   - no file of that name (a directory of that name counts as none): targetDir, Rec
//     unchanged, nothing read;
//   - a file of another size, or of equal size and another CRC-32: with `dublFlag` a
//     new name from MakeUniqueName goes into Rec.Name (same length) and the file found
//     stays; without it a refusal naming the difference;
//   - a file of equal size and CRC-32 (identical): a refusal "... уже существует",
//     whatever the flag; the file found is never replaced;
//   - either file unreadable: a refusal naming it.
// The messages name the destination file by its full path. A non-empty answer leaves
// LastError as it was. Only a file that the caller then creates anew (never by
// replacing one) should be written under the answer.
std::string CompareDestFile(TFileInstance& instance, const std::string& targetDir,
                            TFileInfoRec& rec, bool dublFlag, const std::string& sourcePath);

}  // namespace carry
