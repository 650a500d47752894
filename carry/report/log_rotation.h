// The watch's log kept to a size: once the next lines would take it past the size, the
// file is renamed to FILE.1 (FILE.1 to FILE.2, and so on, the oldest beyond the kept
// number dropped) and the lines start a new FILE. Whole appends move, so no line is split
// between two files or lost between them.
#pragma once
#include <cstdint>
#include <string>

namespace carryhost {

struct LogRotation {
    uint64_t size = 0;  // bytes a log file may reach; 0: the log is never rotated
    uint32_t keep = 5;  // old files kept beside it: FILE.1 (the newest) to FILE.keep
};

inline constexpr uint64_t kMinLogSize = 1024;
inline constexpr uint64_t kMaxLogSize = uint64_t{1} << 40;
inline constexpr uint32_t kMaxLogKeep = 999;

enum class Rotated {
    No,      // not due: the file holds room for the lines, or is empty or missing
    Yes,     // FILE was renamed to FILE.1; the lines go into a new FILE
    Failed,  // due, but FILE (or an old file in the way) could not be renamed; the lines
             // go on into FILE and no old file is lost
};

// Rotates `file` when appending `incoming` bytes would take it past `rotation.size`. A
// file renamed away from outside is simply missing here: the next append starts a new one.
Rotated RotateIfDue(const std::string& file, const LogRotation& rotation, uint64_t incoming);

}  // namespace carryhost
