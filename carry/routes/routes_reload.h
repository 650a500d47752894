// Taking up a routes file that changes while the watch runs.
#pragma once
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

// Decides, one look at the routes file at a time, when its content is taken up. A content
// is acted on once it has read the same at two looks in a row, so that a file caught in
// the middle of being written is never taken for the new routes; it is acted on once.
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

    // `file` names the file in errors; `inUse` is the text the routes in use came from.
    RoutesReload(std::string file, std::string inUse, Parse parse)
        : file_(std::move(file)), inUse_(inUse), last_(std::move(inUse)), parse_(std::move(parse)) {}

    // One look: the file's content, or nothing when it could not be read.
    Outcome Look(const std::optional<std::string>& content, std::vector<Route>& routes,
                 std::string& error);

private:
    std::string file_;
    std::string inUse_;                   // the content of the routes in use
    std::optional<std::string> last_;     // what the previous look read
    bool refused_ = false;                // `refusedContent_` was refused and logged
    std::optional<std::string> refusedContent_;
    Parse parse_;
};

}  // namespace carryhost
