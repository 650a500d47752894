// The queue of one instance: records kept in the order of their names under the user's
// locale, case-insensitively; an equal name replaces the entry that held it.
#pragma once
#include <map>
#include <string>
#include <unordered_map>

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
    // The file's name as listed, when it upper-cases to Rec.Name (it was not cut);
    // otherwise empty.
    std::string ListedName;
};

using TFileQueue = std::map<std::string, TFileInfo, NameOrder>;

// The records handed out since the last scan whose listed name is known: the listed
// name by record name, and the directory that the scan listed. Under Wine an open by a
// name in another case than the name on disk reads the whole directory to match it; the
// listed name is found at once, and on a case-insensitive file system it is the same file.
struct TListedNames {
    std::string Dir;
    std::unordered_map<std::string, std::string> ByRecord;
};

}  // namespace carry
