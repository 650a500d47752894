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

// Two calls with the same name give equal routes, so a difference that CompareRoutes finds comes
// from what the test changed afterwards.
Route Named(const std::string& name, const std::string& dest = "C:\\out\\") {
    Route r;
    r.name = name;
    r.incoming = "C:\\" + name + "\\";
    r.dest = dest;
    return r;
}

// Keeps the order of the routes, so the comparisons below also fix the order in which a change
// lists them.
std::vector<std::string> Names(const std::vector<Route>& routes) {
    std::vector<std::string> names;
    for (const Route& r : routes) names.push_back(r.name);
    return names;
}

const std::string kTwoRoutes =
    "[a]\nincoming = C:\\a\ndestination = C:\\out\n[b]\nincoming = C:\\b\ndestination = C:\\out\n";
const std::string kOneRoute = "[a]\nincoming = C:\\a\ndestination = C:\\out\n";
const std::string kBadBatch = "[a]\nincoming = C:\\a\ndestination = C:\\out\nbatch = 0\n";

// Looks at a file last written at `written` seconds, made at `now` seconds, as file times.
constexpr uint64_t kSecond = 10000000;
carryhost::RoutesFileLook At(const std::optional<std::string>& content, double written,
                             double now) {
    const uint64_t base = 1000 * kSecond;
    return {content, static_cast<uint64_t>(base + written * kSecond),
            static_cast<uint64_t>(base + now * kSecond)};
}
// A poll interval of 1 s: a content is taken once its last write is 2 s old.
constexpr uint64_t kQuiet = 2 * kSecond;

// Handed to RoutesReload as its parser. It is the real one, so the errors expected below carry the
// parser's own wording.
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

TEST(RoutesReload, AChangeIsTakenUpOnceItHasReadTheSameTwiceAndIsTwoIntervalsOld) {
    RoutesReload reload("r.ini", kOneRoute, Parse, kQuiet);
    std::vector<Route> routes;
    std::string error;
    using Outcome = RoutesReload::Outcome;
    EXPECT_EQ(reload.Look(At(kOneRoute, 0, 10), routes, error), Outcome::None) << "unchanged";
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 10.5, 11), routes, error), Outcome::None) << "new";
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 10.5, 12), routes, error), Outcome::None)
        << "the same twice, but written 1.5 s ago";
    ASSERT_EQ(reload.Look(At(kTwoRoutes, 10.5, 13), routes, error), Outcome::Reloaded);
    EXPECT_EQ(Names(routes), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 10.5, 14), routes, error), Outcome::None)
        << "already in use";

    // Written in place in two halves with a pause longer than an interval: the first half
    // reads the same at two looks, and is still not taken.
    const std::string half = kOneRoute.substr(0, 20);
    EXPECT_EQ(reload.Look(At(half, 14.2, 15), routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(At(half, 14.2, 16), routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(At(kOneRoute, 16.1, 17), routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(At(kOneRoute, 16.1, 18), routes, error), Outcome::None);
    ASSERT_EQ(reload.Look(At(kOneRoute, 16.1, 19), routes, error), Outcome::Reloaded);
    EXPECT_EQ(Names(routes), std::vector<std::string>{"a"});

    // The same content written again, the time alone moved: a change still settling.
    reload.Look(At(kTwoRoutes, 19.5, 20), routes, error);
    reload.Look(At(kTwoRoutes, 20.5, 21), routes, error);
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 20.5, 22), routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 20.5, 23), routes, error), Outcome::Reloaded);
}

// A file dated ahead of the clock (a share whose clock runs fast) is taken once the looks
// have seen it unchanged for the quiet time.
TEST(RoutesReload, AFileDatedAheadOfTheClockIsTakenOnceItStayedTheSame) {
    RoutesReload reload("r.ini", kOneRoute, Parse, kQuiet);
    std::vector<Route> routes;
    std::string error;
    using Outcome = RoutesReload::Outcome;
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 600, 10), routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 600, 11), routes, error), Outcome::None);
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 600, 12), routes, error), Outcome::Reloaded);
}

TEST(RoutesReload, AFaultyOrUnreadableFileKeepsTheRoutesAndIsToldOnce) {
    RoutesReload reload("r.ini", kOneRoute, Parse, 0);
    std::vector<Route> routes = {Named("untouched")};
    std::string error;
    using Outcome = RoutesReload::Outcome;
    reload.Look(At(kBadBatch, 0, 1), routes, error);
    ASSERT_EQ(reload.Look(At(kBadBatch, 0, 1), routes, error), Outcome::Failed);
    EXPECT_EQ(error, "r.ini:4: batch takes a number from 1 to 65535");
    EXPECT_EQ(reload.Look(At(kBadBatch, 0, 1), routes, error), Outcome::None) << "told once";

    reload.Look(At(std::nullopt, 0, 1), routes, error);
    ASSERT_EQ(reload.Look(At(std::nullopt, 0, 1), routes, error), Outcome::Failed);
    EXPECT_EQ(error, "cannot read the routes file r.ini");
    EXPECT_EQ(reload.Look(At(std::nullopt, 0, 1), routes, error), Outcome::None);
    EXPECT_EQ(Names(routes), std::vector<std::string>{"untouched"});

    // Back to the routes in use, then the same fault again: it is told again.
    reload.Look(At(kOneRoute, 0, 1), routes, error);
    EXPECT_EQ(reload.Look(At(kOneRoute, 0, 1), routes, error), Outcome::None);
    reload.Look(At(kBadBatch, 0, 1), routes, error);
    EXPECT_EQ(reload.Look(At(kBadBatch, 0, 1), routes, error), Outcome::Failed);

    // Mended, it is taken up.
    reload.Look(At(kTwoRoutes, 0, 1), routes, error);
    EXPECT_EQ(reload.Look(At(kTwoRoutes, 0, 1), routes, error), Outcome::Reloaded);
}
