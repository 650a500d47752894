// The gate of CopyFileExt2 for each destination: compares a file of the same name found
// there with the source, by size and CRC-32, and answers where to write.
#pragma once
#include <string>

#include "carrylib.h"
#include "frame/instance.h"
#include "platform/file.h"

namespace carry {

// What the comparison decided for one destination.
struct DestDecision {
    // The prefix to write the file under (targetDir), or empty for a refusal with the
    // reason in LastError.
    std::string prefix;
    // The file found there is identical (equal size and CRC-32): it is this file already
    // delivered, and nothing is to be written there. `prefix` is targetDir.
    bool delivered = false;
};

// Looks for targetDir + Rec.Name and decides what the transfer does there. `sourcePath`
// is the file to compare with; with `openSource` (that file, held open by the caller
// with no sharing) its size and content are read through that handle instead.
//   - no file of that name (a directory of that name counts as none): write under
//     targetDir, Rec unchanged, nothing read;
//   - a file of another size, or of equal size and another CRC-32: with `dublFlag` a
//     new name from MakeUniqueName goes into Rec.Name (same length) and the file found
//     stays; without it a refusal naming the difference. With `openSource`, a variant
//     that the search passes over holding the source's size, the record's date and the
//     source's bytes is this file delivered there already: its name goes into Rec.Name
//     and the answer is delivered;
//   - a file of equal size and CRC-32: delivered, whatever the flag; the file found is
//     never replaced. When it is `sourcePath` itself it is no copy: a refusal
//     "... уже существует";
//   - either file unreadable: a refusal naming it.
// The messages name the destination file by its full path. A non-empty prefix leaves
// LastError as it was. Only a file that the caller then creates anew (never by
// replacing one) should be written under the prefix.
DestDecision CompareDestFile(TFileInstance& instance, const std::string& targetDir,
                             TFileInfoRec& rec, bool dublFlag, const std::string& sourcePath,
                             platform::File* openSource = nullptr);

// The decision for a file of the name found in targetDir whose content differs from the
// source's (a file taken for delivered whose bytes turn out to differ): a new name with
// `dublFlag`, otherwise the refusal that names a content that differs.
DestDecision DecideDiffering(TFileInstance& instance, const std::string& targetDir,
                             TFileInfoRec& rec, bool dublFlag, platform::File* openSource);

// Compares the whole of the open `source`, read from its start, with the file at `path`
// byte by byte, and sets `same`; the source is left at its start again. False when either
// cannot be read.
bool SameBytes(platform::File& source, const std::string& path, bool& same);

}  // namespace carry
