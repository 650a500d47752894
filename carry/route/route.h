// What a drain of one incoming directory is told: the directories, which files, and how the
// library transfers them; and a route of a watch, which is such a drain with a name and a
// quarantine of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "carry/route/name_masks.h"

namespace carryhost {

struct DrainSettings {
    std::string incoming;       // directories end with a backslash
    std::string dest;
    std::string second;         // empty: no second copy
    std::string stage;          // empty: no staging directory
    std::string masks = "*";    // comma-separated, as the library takes them
    uint32_t batch = 100;       // queue size of one scan
    bool move = false;          // delete each source after its transfer
    bool destDubl = false;      // divert a taken name into DEST\DUBL\ instead of refusing
    bool secondDubl = false;    // the same for the second destination
    bool compare = false;       // CopyFileExt2: compare a taken name by size and CRC-32
    uint32_t workers = 1;       // files transferred at once, each by a library instance of its own

    bool operator==(const DrainSettings&) const = default;
};

// One route of a watch: an incoming directory drained into its destinations by one
// library instance of its own.
struct Route : DrainSettings {
    std::string name;           // shown in every event of the route
    std::string failed;         // quarantine directory; empty: none, failing files stay
    uint32_t attempts = 3;      // failures in a row that send a file to `failed`
    uint32_t settleMs = 1000;   // a file is taken once unchanged this long; 0: at once
    std::string exclude = kDefaultExclude;  // comma-separated masks never taken; may be empty

    bool operator==(const Route&) const = default;
};

// A directory a route delivers into, by its role: "destination", "second" or "staging".
struct RoleDirectory {
    const char* role;
    const std::string& dir;
};
// The route's destination, and its second and staging directories when it has them.
std::vector<RoleDirectory> DeliveryDirectories(const Route& route);

// Why the route cannot run, or empty: its incoming directory is, or lies inside, one of
// the directories it delivers to (files would come back round), or is its failed
// directory (a quarantined file would be taken again). Paths are compared as text,
// ignoring ASCII case and the kind of slash.
std::string RouteConflict(const Route& route);

// Limits shared by the command lines and the routes file.
inline constexpr uint32_t kMaxBatch = 65535;
inline constexpr uint32_t kMaxAttempts = 1000;
inline constexpr size_t kMaxDirectory = 255;
inline constexpr size_t kMaxMasks = 255;  // characters of a mask text
inline constexpr uint32_t kMaxSettleMs = 3600 * 1000;
inline constexpr uint32_t kMaxWorkers = 64;
// The word that turns quarantine off where a failed directory is expected.
inline constexpr const char* kNoFailedDirectory = "none";
// The failed directory of a route that names none: inside its incoming directory.
inline std::string DefaultFailedDirectory(const std::string& incoming) {
    return incoming + "failed\\";
}

}  // namespace carryhost
