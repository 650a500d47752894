// Free space of a drive.
#pragma once
#include <cstdint>
#include <string>

namespace carry::platform {

// Bytes available to the caller on the drive whose root is `root` (such as "D:\");
// -1 when the query fails.
int64_t FreeBytes(const std::string& root);

}  // namespace carry::platform
