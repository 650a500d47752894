#include "transfer/target_open.h"

#include "platform/paths.h"

namespace carry {

StageOutcome CreateStagedCopy(CreatedTarget& target, const std::string& path,
                              const std::vector<std::string>& keep) {
    target = CreatedTarget::Create(path, false);
    if (target.IsOpen()) return StageOutcome::Created;
    if (!target.FailedAsTaken()) return StageOutcome::Failed;
    for (const std::string& kept : keep)
        if (!platform::DistinctFiles(path, kept)) return StageOutcome::NameKept;
    target = CreatedTarget::Create(path, true);
    return target.IsOpen() ? StageOutcome::Created : StageOutcome::Failed;
}

}  // namespace carry
