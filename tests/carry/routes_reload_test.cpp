// A routes file that changes while the watch runs: what a reload starts, stops and
// restarts, and when a changed file is taken up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "carry/routes/routes_file.h"
#include "carry/routes/routes_reload.h"

using carryhost::CompareRoutes;
using carryhost::Route;
using carryhost::RoutesChange;
using carryhost::RoutesReload;

namespace {

Route Named(const std::string& name, const std::string& dest = "C:\\out\\") {
    Route r;
    r.name = name;
    r.incoming = "C:\\" + name + "\\";
    r.dest = dest;
    return r;
}

std::vector<std::string> Names(const std::vector<Route>& routes) {
    std::vector<std::string> names;
    for (const Route& r : routes) names.push_back(r.name);
    return names;
}

const std::string kTwoRoutes =
    "[a]\nincoming = C:\\a\ndestination = C:\\out\n[b]\nincoming = C:\\b\ndestination = C:\\out\n";
const std::string kOneRoute = "[a]\nincoming = C:\\a\ndestination = C:\\out\n";
const std::string kBadBatch = "[a]\nincoming = C:\\a\ndestination = C:\\out\nbatch = 0\n";

bool Parse(const std::string& text, const std::string& file, std::vector<Route>& routes,
           std::string& error) {
    return carryhost::ParseRoutesText(text, file, routes, error);
}

}  // namespace

TEST(RoutesReload, RoutesAreMatchedByNameAndEverySettingCounts) {
    Route moved = Named("keep");
    Route masks = Named("masks");
    masks.masks = "*.dat";
    Route attempts = Named("tries");
    Route workers = Named("workers");
    const std::vector<Route> before = {Named("gone"), moved, masks, attempts, workers, Named("Same")};
    moved.move = true;
    masks.masks = "*.dat,*.txt";
    attempts.attempts = 7;
    workers.workers = 8;
    const std::vector<Route> after = {Named("new"), moved, masks, attempts, workers, Named("same")};

    const RoutesChange change = CompareRoutes(before, after);
    EXPECT_EQ(Names(change.added), std::vector<std::string>{"new"});
    EXPECT_EQ(change.removed, std::vector<std::string>{"gone"});
    // A name whose case alone changed is the same route with a changed name in its events.
    EXPECT_EQ(Names(change.changed),
              (std::vector<std::string>{"keep", "masks", "tries", "workers", "same"}));
    EXPECT_TRUE(change.changed[0].move) << "the changed route is the new one";

    const RoutesChange none = CompareRoutes(before, before);
    EXPECT_TRUE(none.added.empty() && none.removed.empty() && none.changed.empty());
}

TEST(RoutesReload, AChangeIsTakenUpOnceItHasReadTheSameTwice) {
    RoutesReload reload("r.ini", kOneRoute, Parse);
    std::vector<Route> routes;
    std::string error;
    using Outcome = RoutesReload::Outcome;
    EXPECT_EQ(reload.Look(kOneRoute, routes, error), Outcome::None) << "unchanged";
    EXPECT_EQ(reload.Look(kTwoRoutes, routes, error), Outcome::None) << "not settled yet";
    ASSERT_EQ(reload.Look(kTwoRoutes, routes, error), Outcome::Reloaded);
    EXPECT_EQ(Names(routes), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reload.Look(kTwoRoutes, routes, error), Outcome::None) << "already in use";

    // A file caught half-written and then finished is taken up finished.
    EXPECT_EQ(reload.Look(kOneRoute.substr(0, 20), routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(kOneRoute, routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(kOneRoute, routes, error), Outcome::Reloaded);
    EXPECT_EQ(Names(routes), std::vector<std::string>{"a"});
}

TEST(RoutesReload, AFaultyOrUnreadableFileKeepsTheRoutesAndIsToldOnce) {
    RoutesReload reload("r.ini", kOneRoute, Parse);
    std::vector<Route> routes = {Named("untouched")};
    std::string error;
    using Outcome = RoutesReload::Outcome;
    reload.Look(kBadBatch, routes, error);
    ASSERT_EQ(reload.Look(kBadBatch, routes, error), Outcome::Failed);
    EXPECT_EQ(error, "r.ini:4: batch takes a number from 1 to 65535");
    EXPECT_EQ(reload.Look(kBadBatch, routes, error), Outcome::None) << "told once";

    reload.Look(std::nullopt, routes, error);
    ASSERT_EQ(reload.Look(std::nullopt, routes, error), Outcome::Failed);
    EXPECT_EQ(error, "cannot read the routes file r.ini");
    EXPECT_EQ(reload.Look(std::nullopt, routes, error), Outcome::None);
    EXPECT_EQ(Names(routes), std::vector<std::string>{"untouched"});

    // Back to the routes in use, then the same fault again: it is told again.
    reload.Look(kOneRoute, routes, error);
    EXPECT_EQ(reload.Look(kOneRoute, routes, error), Outcome::None);
    reload.Look(kBadBatch, routes, error);
    EXPECT_EQ(reload.Look(kBadBatch, routes, error), Outcome::Failed);

    // Mended, it is taken up.
    reload.Look(kTwoRoutes, routes, error);
    EXPECT_EQ(reload.Look(kTwoRoutes, routes, error), Outcome::Reloaded);
}
