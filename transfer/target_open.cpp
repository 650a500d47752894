#include "transfer/target_open.h"

#include "platform/paths.h"

namespace carry {

bool CreateStagedCopy(CreatedTarget& target, const std::string& dir,
                      const std::string& stagedPath, const std::vector<std::string>& keep) {
    if (platform::IsExistingFile(stagedPath)) {
        bool leftover = true;
        for (const std::string& kept : keep)
            leftover = leftover && platform::DistinctFiles(stagedPath, kept);
        if (leftover) platform::DeletePath(stagedPath);
    }
    target = CreatedTarget::CreateTemp(dir);
    return target.IsOpen();
}

}  // namespace carry
