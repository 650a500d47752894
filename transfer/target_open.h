// The file that may stand in a staging directory under the name of the file being staged.
#pragma once
#include <string>
#include <vector>

namespace carry {

// Deletes the file at `stagedPath` (the staged file's own name in the staging directory,
// where earlier versions of the library wrote the staged copy) unless it is one of the
// files at `keep`: the source and the destination names of this transfer, which a staging
// directory shared with another role holds, are never touched. The identities, each an
// open, are asked only when a file stands there. Whether the deletion succeeds is not
// looked at: the staged copy itself is written under a temporary name (CreateTemp).
void RemoveStagedLeftover(const std::string& stagedPath, const std::vector<std::string>& keep);

}  // namespace carry
