// Taking up a routes file that changes while the watch runs.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "carry/route/route.h"

namespace carryhost {

// What a reload does to the routes in use, matched by name (ignoring case).
struct RoutesChange {
    std::vector<Route> added;              // new names
    std::vector<std::string> removed;      // names no longer in the file
    std::vector<Route> changed;            // names kept with some setting changed: the new route
};

// The routes of `after` against those of `before`, in the order of `after` (removed ones
// in the order of `before`).
RoutesChange CompareRoutes(const std::vector<Route>& before, const std::vector<Route>& after);

// One look at the routes file.
struct RoutesFileLook {
    std::optional<std::string> content;  // nothing when the file could not be read
    uint64_t lastWrite = 0;  // its last-write time (UTC, 100-ns units since 1601); 0: unknown
    uint64_t now = 0;        // the clock at the look, in the same units
};

// Decides, one look at the routes file at a time, when its content is taken up. A content
// is acted on once the file's writer is done with it: it has read the same, with the same
// last-write time, at two looks in a row, and that last-write time is at least `quiet`
// old (a file dated ahead of the clock: the same look has held for `quiet`). A file caught
// in the middle of being written, even by a writer that pauses longer than a poll
// interval, is never taken for the new routes; each content is acted on once.
class RoutesReload {
public:
    enum class Outcome {
        None,      // nothing to do: unchanged, not settled yet, or already answered
        Reloaded,  // `routes` holds the new routes; they are now the ones in use
        Failed,    // `error` says why the file cannot be taken; the routes in use stay
    };

    // How a content becomes routes: false with `error` ("FILE:LINE: ...") for a fault.
    using Parse = std::function<bool(const std::string& text, const std::string& file,
                                     std::vector<Route>& routes, std::string& error)>;

    // `file` names the file in errors; `inUse` is the text the routes in use came from;
    // `quiet` is how old (100-ns units) a last write must be before its content is taken.
    RoutesReload(std::string file, std::string inUse, Parse parse, uint64_t quiet)
        : file_(std::move(file)), inUse_(inUse), last_(std::move(inUse)), parse_(std::move(parse)),
          quiet_(quiet) {}

    // One look at the file.
    Outcome Look(const RoutesFileLook& look, std::vector<Route>& routes, std::string& error);

private:
    // True when the look shows the content its writer left: unchanged since the last look
    // and written long enough ago.
    bool WriterDone(const RoutesFileLook& look);

    std::string file_;
    std::string inUse_;                   // the content of the routes in use
    std::optional<std::string> last_;     // what the previous look read
    uint64_t lastWrite_ = 0;              // and the last-write time it saw
    uint64_t sameSince_ = 0;              // the clock when that content and time were first seen
    bool refused_ = false;                // `refusedContent_` was refused and logged
    std::optional<std::string> refusedContent_;
    Parse parse_;
    uint64_t quiet_;
};

}  // namespace carryhost
