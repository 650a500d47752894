/*
 * Names the directories a route delivers into and refuses a route whose own output would come back
 * as input.
 */
#include "carry/route/route.h"

#include "carry/text/values.h"

namespace carryhost {
namespace {

std::string Comparable(const std::string& dir) {
    std::string text = Lower(AsDirectory(dir));
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

}  // namespace

// The entries refer to strings inside `route`, so the result must not outlive it.
std::vector<RoleDirectory> DeliveryDirectories(const Route& route) {
    std::vector<RoleDirectory> dirs = {{"destination", route.dest}};
    if (!route.second.empty()) dirs.push_back({"second", route.second});
    if (!route.stage.empty()) dirs.push_back({"staging", route.stage});
    return dirs;
}

std::string RouteConflict(const Route& route) {
    const std::string incoming = Comparable(route.incoming);
    for (const RoleDirectory& role : DeliveryDirectories(route)) {
        const std::string other = Comparable(role.dir);
        // A prefix test on texts that end in a backslash: `c:\in\a\` lies inside `c:\in\`, while
        // `c:\inbox\` does not.
        if (incoming.compare(0, other.size(), other) == 0)
            return "route [" + route.name + "]: the incoming directory " + route.incoming +
                   (incoming == other ? " is its " : " lies inside its ") + role.role +
                   " directory " + role.dir;
    }
    // Only equality is refused, since the default failed directory lies inside the incoming one.
    if (!route.failed.empty() && Comparable(route.failed) == incoming)
        return "route [" + route.name + "]: the failed directory is the incoming directory " +
               route.incoming + "; quarantined files would be taken again";
    return {};
}

}  // namespace carryhost
