// The system's own file copy, for comparison in the benchmarks; the library copies block
// by block itself.
#pragma once
#include <string>

namespace carry::platform {

// Copies a file with the system's copy routine; fails when a file of the new path exists.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

}  // namespace carry::platform
