/*
 * Chains the steps from a file on disk to checked routes: read the bytes, convert them to ANSI,
 * parse, then test each route for a conflict with itself.
 */
#include "carry/routes/routes_load.h"

#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

namespace carryhost {

bool LoadRoutesFile(const std::string& path, std::vector<Route>& routes, WatchSettings& watch,
                    std::string& error) {
    std::string raw;
    if (!carry::host::ReadWholeFile(path, raw)) {
        error = "cannot read the routes file " + path;
        return false;
    }
    return RoutesFromText(raw, path, routes, watch, error);
}

bool RoutesFromText(const std::string& raw, const std::string& path, std::vector<Route>& routes,
                    WatchSettings& watch, std::string& error) {
    std::string text;
    if (!RoutesTextInAnsi(raw, path, &carry::host::Utf8ToAnsiExactly, text, error)) return false;
    if (!ParseRoutesText(text, path, routes, watch, error)) return false;
    for (const Route& route : routes) {
        // An empty text from RouteConflict means no conflict, so error ends up empty on success.
        // On failure routes is already filled, and callers must go by the return value.
        error = RouteConflict(route);
        if (!error.empty()) {
            error = path + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace carryhost
