// Reading a routes file from disk: its text in the encoding it was saved in, parsed, and
// each route checked for directories that cannot work together.
#pragma once
#include <string>
#include <vector>

#include "carry/route/route.h"
#include "carry/routes/routes_file.h"

namespace carryhost {

// False with `error` (without the program's name) when the file cannot be read, holds
// a fault, or a route conflicts with itself (RouteConflict).
bool LoadRoutesFile(const std::string& path, std::vector<Route>& routes, WatchSettings& watch,
                    std::string& error);
// The same for the file's content `raw`, read already.
bool RoutesFromText(const std::string& raw, const std::string& path, std::vector<Route>& routes,
                    WatchSettings& watch, std::string& error);

}  // namespace carryhost
