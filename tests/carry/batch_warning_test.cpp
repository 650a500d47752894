// The warning that files left behind fill every batch of a route with one worker, so that
// files after them are not reached: given each time it becomes true, and not while a move
// route drains a burst in which nothing stays behind. The route is polled in this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carry/report/event_log.h"
#include "carry/route/route_watch.h"
#include "platform/paths.h"
#include "support/scratch.h"

using namespace carry::test;

namespace {

struct Polled {
    ScratchDir scratch;
    std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    carryhost::EventLog log{"", true};
    std::vector<std::string> warnings;
    carryhost::WatchTotals totals;

    carryhost::Route RouteOf(bool move, uint32_t settleMs = 0) const {
        carryhost::Route route;
        route.name = "r";
        route.incoming = in;
        route.dest = out;
        route.move = move;
        route.batch = 2;
        route.settleMs = settleMs;
        return route;
    }
    Polled() {
        log.Forward([this](const std::string& event, const std::vector<carryhost::Field>& fields) {
            if (event != "warning") return;
            for (const carryhost::Field& f : fields)
                if (f.key == "reason" && f.value.find("ready files not reached") != std::string::npos)
                    warnings.push_back(f.value);
        });
    }
};

}  // namespace

TEST(BatchWarning, IsGivenEachTimeTheFilesLeftBehindFillEveryBatch) {
    Polled p;
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"}) WriteFile(p.in + name, name);
    carryhost::RouteWatch watch(p.RouteOf(false), 0x42570000, p.log, p.totals);
    for (int i = 0; i < 3; ++i) watch.Poll([] { return false; });
    // A scan queues a batch and one more: the three copied first stay and hide the rest.
    EXPECT_EQ(FileNames(p.out).size(), 3u);
    ASSERT_EQ(p.warnings.size(), 1u) << "told once while it stays true";
    EXPECT_EQ(p.warnings[0], "2 ready files not reached: the files left behind fill every batch; "
                             "raise batch above 5");

    // The copied sources go: the rest is reached, and no file is hidden any more.
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) ASSERT_TRUE(carry::platform::DeletePath(p.in + name));
    watch.Poll([] { return false; });
    EXPECT_EQ(FileNames(p.out).size(), 5u);
    EXPECT_EQ(p.warnings.size(), 1u);
    // Later files behind the two that stay: true again, and told again.
    for (const char* name : {"x.dat", "y.dat", "z.dat"}) WriteFile(p.in + name, name);
    for (int i = 0; i < 2; ++i) watch.Poll([] { return false; });
    EXPECT_EQ(p.warnings.size(), 2u);
}

// Files that have not settled fill the batches of a burst as well, but they are taken once
// they have: nothing stays behind, and nothing is hidden for good.
TEST(BatchWarning, IsNotGivenForABurstOnAMoveRoute) {
    Polled p;
    for (int i = 0; i < 12; ++i) WriteFile(p.in + "f" + std::to_string(i) + ".dat", "x");
    carryhost::RouteWatch watch(p.RouteOf(true, 60000), 0x42570100, p.log, p.totals);
    for (int i = 0; i < 2; ++i) watch.Poll([] { return false; });
    EXPECT_EQ(FileNames(p.in).size(), 12u) << "just written: none has settled";
    EXPECT_TRUE(p.warnings.empty()) << p.warnings[0];
}
