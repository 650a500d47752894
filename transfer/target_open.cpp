/*
 * Deletes an existing staged file once each kept path has proved distinct from it.
 */
#include "transfer/target_open.h"

#include "platform/paths.h"

namespace carry {

void RemoveStagedLeftover(const std::string& stagedPath, const std::vector<std::string>& keep) {
    if (!platform::IsExistingFile(stagedPath)) return;
    // One path not distinct ends the call; an empty `keep` protects nothing.
    for (const std::string& kept : keep)
        if (!platform::DistinctFiles(stagedPath, kept)) return;
    platform::DeletePath(stagedPath);
}

}  // namespace carry
