// Creating the staged copy of a transfer in its staging directory.
#pragma once
#include <string>
#include <vector>

#include "transfer/target_guard.h"

namespace carry {

enum class StageOutcome { Created, NameKept, Failed };

// Creates the staged copy at `path`. A file already there is replaced only when it is a
// leftover staged copy of an earlier transfer: when it is one of the files at `keep`
// (the source and the destination names of this transfer, which a staging directory
// shared with another role holds), nothing is touched and the answer is NameKept.
StageOutcome CreateStagedCopy(CreatedTarget& target, const std::string& path,
                              const std::vector<std::string>& keep);

}  // namespace carry
