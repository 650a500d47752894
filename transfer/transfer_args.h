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

}  // namespace carry
