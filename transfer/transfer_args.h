// The arguments of one transfer, as the library's own copies.
#pragma once
#include <string>

#include "carrylib.h"

namespace carry {

struct TransferArgs {
    std::string SourceDir;
    std::string DestDir;
    std::string SecondDir;  // empty: no second copy
    TFileInfoRec Rec{};
    std::string TempDir;    // empty: no staging
    bool DeleteSource = false;
    bool DestDubl = false;
    bool SecondDubl = false;
};

// The same arguments with every directory that is not empty ending with a backslash, as
// SetCurrentDirectory stores a directory (none is added to a text of 255 characters).
// Paths are formed by putting a name directly after a directory: without this, "...\out"
// would name the file "...\outF.TXT" beside the directory.
inline TransferArgs WithTrailingBackslashes(TransferArgs args) {
    for (std::string* dir : {&args.SourceDir, &args.DestDir, &args.SecondDir, &args.TempDir})
        if (!dir->empty() && dir->back() != '\\' && dir->size() < 255) dir->push_back('\\');
    return args;
}

}  // namespace carry
