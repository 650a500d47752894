// What carry itself asks of the file system per file, counted at the host's seam, in this
// process (the library's own calls are made inside carrylib.dll and not seen here): the
// listings of the incoming directory, the size questions and the look-ups of a name the
// directory lacks or holds in another case. Under Wine each of those reads the whole
// directory, so carry's cost per file grows with the backlog unless their count per file
// stays flat. Names in lower case, as a Linux writer leaves them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "carry/commands/drain_once.h"
#include "carry/report/event_log.h"
#include "carry/route/route_watch.h"
#include "platform/call_trace.h"
#include "platform/faults.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::platform::Call;

namespace {

constexpr size_t kSmall = 500;
constexpr size_t kLarge = 4000;

struct Reads {
    double listings = 0;     // of the incoming directory, through the wide listing
    double sizeQueries = 0;  // a file's attributes asked by name
    double searches = 0;     // other ANSI calls that look up a name not stored as spelled
    double Total() const { return listings + sizeQueries + searches; }
};

void MakeFiles(const std::string& dir, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%06zu.dat", i);
        WriteFile(dir + name, std::string(64, 'x'));
    }
}

// Counts carry's own reads over `drain`, which moves `count` files; answers them per file.
template <typename Drain>
Reads PerFile(size_t count, const Drain& drain) {
    ScratchDir scratch;
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    MakeFiles(in, count);
    carry::platform::ResetFaults();
    Reads reads;
    {
        carry::platform::DirectoryReadCounter counter;
        drain(in, out);
        // A claim is a new name in the claims folder, which holds only the claims in hand:
        // its reads stay as small as the folder, whatever the backlog.
        std::string claims = in + ".carry-claims\\";
        for (char& c : claims)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        reads.searches = (counter.Total() - counter.byDirectory[claims]) / static_cast<double>(count);
    }
    reads.listings = carry::platform::CallCount(Call::FindFirstFileW) / static_cast<double>(count);
    reads.sizeQueries =
        carry::platform::CallCount(Call::GetFileAttributesExA) / static_cast<double>(count);
    carry::platform::ResetFaults();
    EXPECT_TRUE(FileNames(in).empty()) << "files were left in " << in;
    return reads;
}

void DrainOnce(const std::string& in, const std::string& out, const char* workers) {
    std::string inArg = in, outArg = out;
    const char* argv[] = {"carry", "--move", "--quiet", "--workers", workers,
                          inArg.c_str(), outArg.c_str()};
    EXPECT_EQ(carryhost::RunDrainOnce(7, const_cast<char**>(argv)), 0);
}

void Watch(const std::string& in, const std::string& out, uint32_t workers) {
    carryhost::Route route;
    route.name = "r";
    route.incoming = in;
    route.dest = out;
    route.move = true;
    route.settleMs = 0;
    route.workers = workers;
    carryhost::EventLog log("", true);
    carryhost::WatchTotals totals;
    carryhost::RouteWatch watch(route, 0x52440000, log, totals);
    // Polls until the directory is empty, as a watch would.
    for (int poll = 0; poll < 10 && !FileNames(in).empty(); ++poll) watch.Poll([] { return false; });
}

void ExpectFlat(const char* what, const Reads& small, const Reads& large) {
    SCOPED_TRACE(what);
    std::printf("%s: per file at %zu files %.4f listings, %.4f size queries, %.4f searches; "
                "at %zu files %.4f, %.4f, %.4f\n",
                what, kSmall, small.listings, small.sizeQueries, small.searches, kLarge,
                large.listings, large.sizeQueries, large.searches);
    // Nothing is asked of a file by a name in another case than its own, nor of one gone.
    EXPECT_EQ(large.sizeQueries, 0);
    EXPECT_LT(large.searches, 0.01);
    // Flat, and far from a listing per file (before, about two). The drain lists again
    // while files remain, so a slow machine makes a few listings more in all: the bounds
    // leave room for that, not for anything asked per file.
    EXPECT_LE(large.Total(), small.Total() + 0.05);
    EXPECT_LT(large.listings, 0.1);
}

}  // namespace

TEST(PerFileReads, TheOneShotDrainAsksNothingByTheRecordsName) {
    for (const char* workers : {"1", "4"}) {
        auto drain = [&](const std::string& in, const std::string& out) { DrainOnce(in, out, workers); };
        const Reads small = PerFile(kSmall, drain), large = PerFile(kLarge, drain);
        ExpectFlat((std::string("carry --move --workers ") + workers).c_str(), small, large);
    }
}

TEST(PerFileReads, TheWatchAsksNothingByTheRecordsName) {
    for (const uint32_t workers : {1u, 4u}) {
        auto drain = [&](const std::string& in, const std::string& out) { Watch(in, out, workers); };
        const Reads small = PerFile(kSmall, drain), large = PerFile(kLarge, drain);
        ExpectFlat(("carry watch --workers " + std::to_string(workers)).c_str(), small, large);
    }
}
