// The path by which a transfer opens its source.
#pragma once
#include <string>

#include "carrylib.h"
#include "frame/instance.h"

namespace carry {

// `sourceDir` followed by the name under which the file of `rec` was listed, when the
// record is one that the instance handed out since its last scan, of that scan's
// directory, and its listed name upper-cases to the record's name; otherwise
// `sourceDir` followed by the record's name. Both name the same file on a
// case-insensitive file system; the listed name is found without a search.
std::string SourceOpenPath(const TFileInstance& instance, const std::string& sourceDir,
                           const TFileInfoRec& rec);

}  // namespace carry
