// What a directory tree holds: every file under it with its bytes and its date, for
// tests that compare the disk before and after an operation.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace carry::test {

struct FileState {
    std::vector<uint8_t> bytes;
    uint32_t date = 0;  // last write, local MS-DOS date-time
    bool operator==(const FileState&) const = default;
};

// Files by path relative to the root (sub-directories joined with '\').
using Tree = std::map<std::string, FileState>;

// Every file under `rootWithBackslash`, sub-directories included.
Tree Snapshot(const std::string& rootWithBackslash);

// Writes a file with these bytes and this date, replacing any file of that path.
void PutFile(const std::string& path, const FileState& state);

}  // namespace carry::test
