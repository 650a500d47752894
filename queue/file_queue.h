// The queue of one instance: records kept in the order of their names under the user's
// locale, case-insensitively; an equal name replaces the entry that held it.
#pragma once
#include <map>
#include <string>

#include "carrylib.h"
#include "platform/text.h"

namespace carry {

struct NameOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        return platform::CompareNames(a, b) < 0;
    }
};

// One queue entry.
struct TFileInfo {
    TFileInfoRec Rec{};
};

using TFileQueue = std::map<std::string, TFileInfo, NameOrder>;

}  // namespace carry
