// Tells an unavailable destination from a fault of the file: after a failed transfer the
// route's destinations are probed, and one that is missing, refuses a new file or lacks
// the room the library asks for pauses the route instead of counting against the file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "carry/route/route.h"

namespace carryhost {

// The folder the library keeps in each directory it writes a copy into or moves a file
// out of.
inline constexpr char kLibraryFolder[] = ".carrylib-tmp";

// The library refuses a destination whose drive has no more free bytes than the file's
// size plus this reserve.
inline constexpr uint64_t kLibraryFreeSpaceReserve = 256000;

struct Outage {
    const char* role;    // "destination", "second" or "staging"
    std::string dir;     // ANSI, as the route names it
    std::string reason;  // what the probe found, for the log
    // The directory takes files, only not one of the size asked about: there is room for
    // an empty file and the library's reserve. `free` and `needed` then tell the bytes.
    bool roomForSmaller = false;
    uint64_t free = 0;
    uint64_t needed = 0;  // the least free space that takes the file
};

// Free bytes for a file in `dir`: of the directory's own volume and of the drive root the
// library asks about, the smaller; -1 when either cannot be told.
int64_t FreeBytesFor(const std::string& dir);

// The first of the route's destination, second and staging directories that is not
// available for a file of `size` bytes: one that does not exist, in which no file can be
// created, written and removed, whose library folder (kLibraryFolder) is a file, cannot be
// made or takes no file, or whose volume, or the drive the library asks about (the root of
// its first letter), has no more than `size` plus the library's reserve free. Nothing
// when all are available: a failed transfer is then the file's own fault. Safe from any
// thread: the probes of a process are made one at a time.
std::optional<Outage> ProbeDestinations(const Route& route, uint64_t size);

// True for the library's refusal of a destination for its free space, its message in
// UTF-8: "В директории назначения <directory>(диск <letter>) недостаточно места."
bool IsRoomRefusal(const std::string& message);

}  // namespace carryhost
