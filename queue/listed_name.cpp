/*
 * Joins the source directory to a name, preferring the listed one GetFirstFile stored. The
 * directories must match byte for byte, or the record's name is used.
 */
#include "queue/listed_name.h"

#include "frame/interface_types.h"

namespace carry {

std::string SourceOpenPath(const TFileInstance& instance, const std::string& sourceDir,
                           const TFileInfoRec& rec) {
    const std::string name = RecName(rec);
    if (sourceDir == instance.HandedOut.Dir) {
        const auto listed = instance.HandedOut.ByRecord.find(name);
        if (listed != instance.HandedOut.ByRecord.end()) return sourceDir + listed->second;
    }
    return sourceDir + name;
}

}  // namespace carry
