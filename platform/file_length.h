// Setting a file's length, for tests that need a file larger than they care to write: the
// bytes past the data written read as zeros, and a sparse file system stores none of them.
#pragma once
#include <cstdint>
#include <string>

namespace carry::platform {

// Sets the length of the existing file at `path`; false when it cannot be opened or set.
bool SetFileLength(const std::string& path, uint64_t length);

}  // namespace carry::platform
