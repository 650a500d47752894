// Creating the targets of a transfer, with the reason of a failure in LastError.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "frame/instance.h"
#include "transfer/target_guard.h"

namespace carry {

// Creates `path` for writing with no sharing; `replace` only for a staged copy. A name
// found taken is refused with the target-exists text, any other failure with the
// open-or-create text.
bool CreateTarget(TFileInstance& instance, CreatedTarget& target, const std::string& path,
                  bool replace);

enum class PlaceOutcome { Created, Delivered, Failed };

// Creates the target for `name` in destination `dir` under the prefix that
// GetDestPrefix decides. Where that prefix would be `dir` itself whenever the name is
// free, the creation is tried first and is itself the test, so a large directory is
// searched once rather than twice. When the name is found taken, `delivered` is asked
// about the file at `dir` + `name` first: true means that this file is there already,
// nothing is created, the answer is Delivered and the prefix `dir`. `prefix` receives
// the prefix used (empty on refusal, with LastError set, and the answer Failed).
PlaceOutcome CreateInDestination(TFileInstance& instance, CreatedTarget& target,
                                 const std::string& dir, const std::string& name,
                                 bool keepDuplicates, std::string& prefix,
                                 const std::function<bool(const std::string&)>& delivered);

enum class StageOutcome { Created, NameKept, Failed };

// Creates the staged copy at `path`. A file already there is replaced only when it is a
// leftover staged copy of an earlier transfer: when it is one of the files at `keep`
// (the source and the destination names of this transfer, which a staging directory
// shared with another role holds), nothing is touched and the answer is NameKept.
StageOutcome CreateStagedCopy(CreatedTarget& target, const std::string& path,
                              const std::vector<std::string>& keep);

}  // namespace carry
