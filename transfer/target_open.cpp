/*
 * Creates the files that a transfer writes, using the creation itself as the test for a free name
 * where it can. CreateInDestination asks `delivered` about a file that holds the name before it
 * settles on another prefix. CreateStagedCopy may replace a file, but first compares it with the
 * paths to keep; it reports by its outcome alone, while the other two functions put the reason in
 * LastError.
 */
#include "transfer/target_open.h"

#include "fileops/queries.h"
#include "frame/messages.h"
#include "platform/paths.h"
#include "transfer/dest_prep.h"

namespace carry {

bool CreateTarget(TFileInstance& instance, CreatedTarget& target, const std::string& path,
                  bool replace) {
    target = CreatedTarget::Create(path, replace);
    if (target.IsOpen()) return true;
    // A final path is never replaced: a name taken since its prefix was chosen (another
    // duplicate under the same stamp, say) refuses the transfer.
    instance.LastError = target.FailedAsTaken() ? msg::TargetExists : msg::OpenOrCreateFailed;
    return false;
}

PlaceOutcome CreateInDestination(TFileInstance& instance, CreatedTarget& target,
                                 const std::string& dir, const std::string& name,
                                 bool keepDuplicates, std::string& prefix,
                                 const std::function<bool(const std::string&)>& delivered) {
    bool taken = false;
    // Inside a duplicates folder every prefix is stamped: no free-name shortcut there.
    if (dir.find(DublMarker) == std::string::npos) {
        prefix = dir;
        target = CreatedTarget::Create(dir + name, false);
        if (target.IsOpen()) return PlaceOutcome::Created;
        if (!target.FailedAsTaken()) {
            instance.LastError = msg::OpenOrCreateFailed;
            return PlaceOutcome::Failed;
        }
        taken = true;
    } else {
        // Nothing was created on this branch, so the name has to be looked up.
        taken = FileExistsAt(dir + name);
    }
    if (taken && delivered(dir + name)) {
        prefix = dir;
        return PlaceOutcome::Delivered;
    }
    // With `D:\out\`, a taken `F.TXT`, duplicates kept and a long time of 14:05:09, the target
    // becomes `D:\out\DUBL\140509-F.TXT`. Without duplicates the prefix comes back empty and the
    // call fails.
    prefix = GetDestPrefixFor(instance, dir, keepDuplicates, taken);
    if (prefix.empty()) return PlaceOutcome::Failed;
    return CreateTarget(instance, target, prefix + name, false) ? PlaceOutcome::Created
                                                                : PlaceOutcome::Failed;
}

StageOutcome CreateStagedCopy(CreatedTarget& target, const std::string& path,
                              const std::vector<std::string>& keep) {
    // Tried without replacing first, since a free name needs no comparison with the kept paths.
    target = CreatedTarget::Create(path, false);
    if (target.IsOpen()) return StageOutcome::Created;
    if (!target.FailedAsTaken()) return StageOutcome::Failed;
    // One match is enough to stop, because the replacing create below would empty the source or a
    // destination file.
    for (const std::string& kept : keep)
        if (!platform::DistinctFiles(path, kept)) return StageOutcome::NameKept;
    target = CreatedTarget::Create(path, true);
    return target.IsOpen() ? StageOutcome::Created : StageOutcome::Failed;
}

}  // namespace carry
