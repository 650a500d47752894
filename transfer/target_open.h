// Creating the staged copy of a transfer in its staging directory.
#pragma once
#include <string>
#include <vector>

#include "transfer/target_guard.h"

namespace carry {

// Creates the staged copy in the temporary folder of the staging directory `dir`, as every
// copy is created: under a temporary name, marked to go with its process, so that a kill
// or a power cut leaves at most a leftover there that a later transfer sweeps away. A file
// at `stagedPath` (the file's own name in the staging directory) is a staged copy that an
// earlier transfer left there, and is deleted, unless it is one of the files at `keep`
// (the source and the destination names of this transfer, which a staging directory shared
// with another role holds): those are never touched. False when the copy cannot be created.
bool CreateStagedCopy(CreatedTarget& target, const std::string& dir,
                      const std::string& stagedPath, const std::vector<std::string>& keep);

}  // namespace carry
