// carry watch left to run unattended, end to end: a full destination drive pauses the
// route instead of quarantining, exclude masks, replay, the status file, and the checks
// made before anything starts.
#include <algorithm>
#include <ctime>
#include <map>
#include <thread>

#include "carry/carry_watch.h"
#include "carry/commands/watch.h"
#include "carry/report/route_stats.h"
#include "carrylib.h"
#include "platform/disk.h"
#include "platform/faults.h"
#include "support/small_drive_lock.h"

using namespace carry::test;
using namespace carry::test::watch;

namespace {

// A directory in double quotes for a command line, without its trailing backslash (which
// would escape the closing quote).
std::string QuotedDir(const std::string& dir) { return Quoted(dir.substr(0, dir.size() - 1)); }

// Runs carry with `args` to its end; answers its exit code, its output in `output`.
uint32_t RunCarry(const ScratchDir& scratch, const std::string& args, std::string& output) {
    // The child's output goes to this one file in the scratch directory, so a second run in the
    // same test writes to the same path. It is read after the child has ended.
    const std::string file = scratch / "run-output.txt";
    ChildProcess carry;
    // 999 stands for a carry that did not start or did not end within 60 seconds. `output` is left
    // as it was then, so a failure message may show the text of an earlier run.
    if (!carry.Start(Quoted(CarryExe()) + " " + args, file) || !carry.Wait(60000)) return 999;
    output.clear();
    for (char c : ReadText(file))  // the console's line ends, CRLF in a file, as "\n"
        if (c != '\r') output.push_back(c);
    return carry.ExitCode();
}

}  // namespace

// With attempts = 2, two polls counted against a file during the outage would be enough to
// quarantine it. So an intact incoming directory and one paused line show that the route stopped
// trying instead of using up attempts.
TEST_F(CarryWatch, AFullDestinationDrivePausesTheRouteAndEveryFileArrivesOnceThereIsRoom) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    // Declared before the drive's ScratchDir, so the lock is destroyed after it and still covers
    // its end. The free space measured below holds good just as long as no other test writes to
    // S:.
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir drive(SmallDrive());
    const std::string in = scratch.MakeSubdir("in"), out = drive.MakeSubdir("out");
    // Less room than a file and the library's reserve of 256,000 bytes.
    const int64_t free = carry::platform::FreeBytes("S:\\");
    ASSERT_GT(free, 300000);
    // About 200,000 bytes stay free. A file of 50,000 with the reserve of 256,000 needs more than
    // 306,000, so even the first one is refused. The check above keeps the filler's size above
    // 100,000 and so well clear of a negative number.
    WriteFile(drive / "filler", std::vector<uint8_t>(static_cast<size_t>(free - 200000)));
    WriteRoutes(RouteSection("r", in, out, "move = yes\nattempts = 2\nsettle = 0"));
    ASSERT_TRUE(Start()) << Output();

    constexpr int kFiles = 10;
    // Element i holds the bytes of file i. Each file has its own seed, 100 + i, so contents that
    // got swapped between two files would show in the comparison at the end.
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < kFiles; ++i) {
        sent.push_back(RandomBytes(50000, 100 + i));
        WriteFile(in + "f" + std::to_string(i) + ".dat", sent.back());
    }
    // The wait answers a number below 0 when the line does not appear in time. The log line must
    // name the destination, since that is what the pause is about.
    ASSERT_GE(UntilLogged(" paused route=r destination=" + out + " reason=\"no room: ", 2 * kInterval + kSlack), 0)
        << Log();
    SleepMs(2000);  // the outage: polls go on, and nothing counts against the files
    EXPECT_EQ(FileNames(in).size(), static_cast<size_t>(kFiles));
    carry::platform::DeletePath(drive / "filler");

    // Counts the moved lines in the whole log, so it comes true when the tenth file has been
    // delivered. The limit allows for the poll that finds the room and further polls that deliver.
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " moved route=r ").size() == kFiles; },
                           3 * kInterval + kSlack),
              0)
        << Log();
    // Delivery puts names in upper case: f0.dat arrives as F0.DAT.
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadAll(out + "F" + std::to_string(i) + ".DAT"), sent[i]) << i;
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
    // Read once after the stop, so that all the checks below judge the same finished log.
    const std::string log = Log();
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << log;
    EXPECT_FALSE(Quarantined(log)) << log;
    EXPECT_FALSE(Exists(in + "failed\\"));
    // One paused line and one resumed line for the whole outage, although several polls may fall
    // within it: the log tells changes of state and does not repeat them at each poll.
    EXPECT_EQ(LinesWith(log, " paused route=r ").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, " resumed route=r destination=" + out + " paused-for=").size(), 1u) << log;
}

// Three routes differ in their exclude key alone: without the key the default masks hold, with an
// empty value no name is excluded, and a list of its own replaces the defaults. The last shows in
// y.tmp, which route "own" delivers though *.tmp names stay behind on route "defaults".
TEST_F(CarryWatch, ExcludedNamesAreNeverTakenAndAnEmptyListTakesThem) {
    const std::string in1 = scratch.MakeSubdir("in1"), out1 = scratch.MakeSubdir("out1");
    const std::string in2 = scratch.MakeSubdir("in2"), out2 = scratch.MakeSubdir("out2");
    const std::string in3 = scratch.MakeSubdir("in3"), out3 = scratch.MakeSubdir("out3");
    WriteRoutes(RouteSection("defaults", in1, out1, "move = yes\nsettle = 0") +
                RouteSection("none", in2, out2, "move = yes\nsettle = 0\nexclude =") +
                RouteSection("own", in3, out3, "move = yes\nsettle = 0\nexclude = *.BAK, x?.*"));
    // One name for each kind that the defaults leave alone. The upper-case .PART, like old.bak
    // against the mask *.BAK further down, shows that letter case makes no difference to a mask.
    const std::vector<std::string> writersNames = {".hidden", "a.tmp", "b.PART", "c.partial",
                                                   "~d.doc", "e.txt.reason.txt"};
    for (const std::string& name : writersNames) WriteFile(in1 + name, name);
    WriteFile(in1 + "keep.txt", "keep");
    WriteFile(in2 + "a.tmp", "a");
    WriteFile(in2 + "~d.doc", "d");
    WriteFile(in3 + "old.bak", "bak");
    WriteFile(in3 + "x1.txt", "x1");
    WriteFile(in3 + "y.tmp", "y");
    ASSERT_TRUE(Start()) << Output();
    ASSERT_GE(SecondsUntil(
                  [&] {
                      // The log is read once per try, so the three conditions are judged on the
                      // same text. They cover each file that should go, which leaves the pause
                      // below to catch files that should not.
                      const std::string log = Log();
                      return log.find(" moved route=defaults name=KEEP.TXT ") != std::string::npos &&
                             LinesWith(log, " moved route=none ").size() == 2 &&
                             log.find(" moved route=own name=Y.TMP ") != std::string::npos;
                  },
                  2 * kInterval + kSlack),
              0)
        << Log();
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));  // more polls take nothing more
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);

    std::vector<std::string> left = writersNames;
    // The comparison is element by element, so the expected names have to be in sorted order like
    // the listing.
    std::sort(left.begin(), left.end());
    // Whole listings are compared, on both sides of the routes, so a file taken wrongly shows as
    // missing here and as one too many in the destination.
    EXPECT_EQ(FileNames(in1), left);
    EXPECT_EQ(FileNames(out1), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(FileNames(out2), (std::vector<std::string>{"A.TMP", "~D.DOC"}));
    EXPECT_EQ(FileNames(in3), (std::vector<std::string>{"old.bak", "x1.txt"}));
    EXPECT_EQ(FileNames(out3), std::vector<std::string>{"Y.TMP"});
    EXPECT_TRUE(LinesWith(Log(), " failed ").empty()) << Log();
}

// The file A.TXT in the destination makes each attempt fail until the test deletes it. The first
// replay is made while it is still there and the second after it is gone, both with the watch
// running.
TEST_F(CarryWatch, ReplayedFilesAreRetriedWithAFreshCountAndDeliveredOnceTheWayIsClear) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    const std::string failed = in + "failed\\";
    WriteRoutes(RouteSection("r", in, out, "move = yes\nattempts = 2\nsettle = 0"));
    // Written before the start and under the upper-case name that a.txt is delivered as, so the
    // very first attempt already meets it.
    WriteFile(out + "A.TXT", "in the way");
    const std::vector<uint8_t> bytes = RandomBytes(4000, 9);
    WriteFile(in + "a.txt", bytes);
    ASSERT_TRUE(Start()) << Output();
    const std::string quarantined = " quarantined route=r name=A.TXT ";
    ASSERT_GE(UntilLogged(quarantined, 3 * kInterval + kSlack), 0) << Log();

    // Sent back while the way is still blocked: counted from 1 again, quarantined again.
    std::string output;
    // With --routes, replay learns the incoming and failed directories from the same file as the
    // running watch. Exit code 0 means that no file had to be left behind.
    EXPECT_EQ(RunCarry(scratch, "replay --routes " + Quoted(routesFile), output), 0u) << output;
    EXPECT_EQ(LinesWith(output, "replayed route=r name=A.TXT from=" + failed + " to=" + in).size(), 1u)
        << output;
    EXPECT_EQ(LinesWith(output, "replay: 1 files back in their incoming directories, 0 left").size(), 1u)
        << output;
    // The log still holds the first quarantine, so the second one is awaited as a count of two.
    // Waiting for the text alone would come true at once.
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), quarantined).size() == 2; },
                           3 * kInterval + 2 * kSlack),
              0)
        << Log();
    // Two lines each of 1/2 and 2/2: two full rounds of attempts. Had the count been carried over
    // the replay, the second round would not have begun with 1/2 again.
    EXPECT_EQ(LinesWith(Log(), " failed route=r name=A.TXT size=4000 attempt=1/2 ").size(), 2u) << Log();
    EXPECT_EQ(LinesWith(Log(), " failed route=r name=A.TXT size=4000 attempt=2/2 ").size(), 2u) << Log();

    // The way has to be cleared before the replay. In the other order the watch could pick the
    // file up first and log another failed attempt.
    carry::platform::DeletePath(out + "A.TXT");
    // The other form of the command gives just the incoming directory, and replay finds the file
    // in the "failed" directory inside it.
    EXPECT_EQ(RunCarry(scratch, "replay " + QuotedDir(in), output), 0u) << output;
    ASSERT_GE(UntilLogged(" moved route=r name=A.TXT ", 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(ReadAll(out + "A.TXT"), bytes);
    EXPECT_EQ(FileNames(failed), std::vector<std::string>{}) << "the reason file goes with it";
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
}

// Covers replay on its own, with no watch running and no routes file, in which case its output
// calls the route "main". One file is kept and one goes back, so a single run shows both outcomes
// and the exit code for a partial result.
TEST(CarryReplay, ANameTheIncomingDirectoryHoldsStaysAndADuplicateGoesBackUnderItsOwnName) {
    ScratchDir scratch;
    const std::string in = scratch.MakeSubdir("in"), failed = scratch.MakeSubdir("quarantine");
    scratch.MakeSubdir("quarantine\\DUBL");
    WriteFile(failed + "B.TXT", "quarantined b");
    WriteFile(failed + "B.TXT.reason.txt", "why b");
    // On Windows b.txt and B.TXT are one name, so sending the quarantined file back would have to
    // overwrite the newer one.
    WriteFile(in + "b.txt", "a newer b");
    // A duplicate is kept in DUBL with a stamp of digits and a dash before its name. Replay takes
    // the stamp off: 143507-C.TXT goes back as C.TXT.
    WriteFile(failed + "DUBL\\143507-C.TXT", "second c");
    WriteFile(failed + "DUBL\\143507-C.TXT.reason.txt", "why c");
    std::string output;
    // Exit code 1 reports that at least one file was left, here B.TXT, even though C.TXT was
    // replayed.
    EXPECT_EQ(RunCarry(scratch, "replay --failed " + QuotedDir(failed) + " " + QuotedDir(in), output), 1u)
        << output;
    EXPECT_EQ(LinesWith(output, "kept route=main name=B.TXT from=" + failed +
                                    " reason=\"the incoming directory already holds this name; "
                                    "left in the failed directory\"")
                  .size(),
              1u)
        << output;
    EXPECT_EQ(ReadText(in + "b.txt"), "a newer b");
    // The reason file stays beside the file it explains. For C.TXT, which went back, the empty
    // DUBL listing below shows that its reason file was removed too.
    EXPECT_EQ(ReadText(failed + "B.TXT.reason.txt"), "why b");
    EXPECT_EQ(ReadText(in + "C.TXT"), "second c");
    EXPECT_EQ(FileNames(failed + "DUBL\\"), std::vector<std::string>{});
    EXPECT_EQ(LinesWith(output, "replay: 1 files back in their incoming directories, 1 left").size(), 1u)
        << output;
}

namespace {

// A status file's samples by metric name and route label ("" for none); false when a
// line is not of the text format or a sample comes before its metric's TYPE line.
bool ParseStatus(const std::string& text, std::map<std::string, double>& samples,
                 std::string& fault) {
    // Filled from the TYPE lines as they are met, which is how a sample ahead of its TYPE is
    // noticed. `samples` is not cleared: a second parse into the same map overwrites the keys it
    // finds again and keeps the rest. On a fault, the samples read so far stay in it.
    std::map<std::string, std::string> types;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // A line end is required after the last line too, so a file cut off in the middle of a
        // line is reported instead of being read as a smaller number.
        if (end == std::string::npos) {
            fault = "the last line has no line end";
            return false;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("# HELP ", 0) == 0) continue;
        if (line.rfind("# TYPE ", 0) == 0) {
            // "# TYPE " is 7 characters long, so the metric's name runs from there to the next
            // space and its type is what follows.
            const size_t gap = line.find(' ', 7);
            types[line.substr(7, gap - 7)] = line.substr(gap + 1);
            continue;
        }
        // The value follows the last space, so a space inside a label does no harm. Without labels
        // `brace` is npos, the largest value, and the smaller of the two is then the space: the
        // name ends at whichever comes first.
        const size_t brace = line.find('{'), space = line.rfind(' ');
        const std::string name = line.substr(0, std::min(brace, space));
        // A histogram's samples carry its name with a suffix.
        std::string family = name;
        // A suffix is cut off just when the rest is a known histogram, so a counter whose own name
        // ends in _count keeps it. The count() test comes before types[...], which would otherwise
        // add an empty entry for an unknown name.
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string end = suffix;
            if (family.size() > end.size() &&
                family.compare(family.size() - end.size(), end.size(), end) == 0 &&
                types.count(family.substr(0, family.size() - end.size())) != 0 &&
                types[family.substr(0, family.size() - end.size())] == "histogram")
                family.resize(family.size() - end.size());
        }
        if (space == std::string::npos || types.count(family) == 0) {
            fault = "a sample without its TYPE: " + line;
            return false;
        }
        // {route="R"} gives the key NAME/R; more labels follow it: NAME/R/reason=X.
        std::string label;
        if (brace != std::string::npos) {
            const std::string open = "{route=\"";
            // The quote that ends the route's name. The checks below ask that the route comes
            // first among the labels and that the closing brace stands right before the space.
            const size_t close = line.find('"', brace + open.size());
            if (line.compare(brace, open.size(), open) != 0 || line[space - 1] != '}' ||
                close == std::string::npos) {
                fault = "labels not of the form {route=\"...\",...}: " + line;
                return false;
            }
            label = line.substr(brace + open.size(), close - (brace + open.size()));
            // What is left between the route's closing quote and the brace: empty for the route
            // alone, ,le="+Inf" for a histogram's last bucket.
            std::string more = line.substr(close + 1, space - 1 - (close + 1));
            while (!more.empty()) {
                // If =" is not found, eq + 2 wraps round to 1 and the second search is harmless.
                // The check below rejects the line before either position is used to cut text.
                const size_t eq = more.find("=\""), end = more.find('"', eq + 2);
                if (more[0] != ',' || eq == std::string::npos || end == std::string::npos) {
                    fault = "labels not of the form {route=\"...\",...}: " + line;
                    return false;
                }
                label.push_back('/');
                // For ,le="+Inf" the positions are eq = 3 and end = 9: two characters from 1 give
                // le, four from 5 give +Inf, and the key ends in /le=+Inf. The leading comma is
                // skipped and the whole label is then erased, so each turn shortens the text and
                // the loop ends.
                label.append(more, 1, eq - 1).push_back('=');
                label.append(more, eq + 2, end - eq - 2);
                more.erase(0, end + 1);
            }
        }
        char* rest = nullptr;
        const std::string value = line.substr(space + 1);
        const double v = std::strtod(value.c_str(), &rest);
        // strtod stops at the first character it cannot use. The value counts as a number if
        // something was read and nothing is left over, so both an empty value and trailing text
        // are faults.
        if (rest == value.c_str() || *rest != '\0') {
            fault = "not a number: " + line;
            return false;
        }
        // A sample without labels gets a key that ends in the slash, such as
        // carry_watch_start_timestamp_seconds/.
        samples[name + "/" + label] = v;
    }
    return true;
}

}  // namespace

// Three routes in different states share one status file: "ok" delivers two files and has a third
// held open, "bad" has its one file refused and quarantined, and "gone" has a destination that
// does not exist and so is paused.
TEST_F(CarryWatch, TheStatusFileCountsEachRouteInThePrometheusTextFormat) {
    const std::string okIn = scratch.MakeSubdir("okin"), okOut = scratch.MakeSubdir("okout");
    const std::string badIn = scratch.MakeSubdir("badin"), badOut = scratch.MakeSubdir("badout");
    const std::string status = scratch / "carry.prom";
    WriteRoutes("status = " + status + "\n\n" +
                RouteSection("ok", okIn, okOut, "move = yes\nsettle = 0") +
                RouteSection("bad", badIn, badOut, "move = yes\nsettle = 0\nattempts = 1") +
                RouteSection("gone", scratch.MakeSubdir("gonein"), scratch / "nowhere\\"));
    WriteFile(badOut + "X.TXT", "in the way");
    WriteFile(okIn + "held.dat", "held");
    // Keeps the file open for writing so that the route cannot take it yet. This is the one
    // waiting file expected of route "ok", until Release() further down.
    FileHolder writer(okIn + "held.dat", "w", "");
    ASSERT_TRUE(writer.holding());
    const double before = static_cast<double>(std::time(nullptr));
    ASSERT_TRUE(Start()) << Output();
    WriteFile(okIn + "a.txt", RandomBytes(1000, 1));
    WriteFile(okIn + "b.txt", RandomBytes(2345, 2));
    WriteFile(badIn + "x.txt", "refused");
    ASSERT_GE(SecondsUntil(
                  [&] {
                      const std::string log = Log();
                      return LinesWith(log, " moved route=ok ").size() == 2 &&
                             !LinesWith(log, " quarantined route=bad ").empty();
                  },
                  3 * kInterval + kSlack),
              0)
        << Log();
    SleepMs(static_cast<uint32_t>(2 * kInterval * 1000));  // a poll after them has written the file
    // A read at the instant a rewrite renames the file into place is refused (the rename
    // still holds it with delete access): read again.
    std::string text;
    // The outcome of the wait is not checked here. An empty text would parse without a fault into
    // no samples, and the count check below would then fail the test.
    SecondsUntil([&] { return !(text = ReadText(status)).empty(); }, kSlack);
    const double after = static_cast<double>(std::time(nullptr));

    std::map<std::string, double> s;
    std::string fault;
    ASSERT_TRUE(ParseStatus(text, s, fault)) << fault << "\n" << text;
    // The bytes are 1000 + 2345 = 3345. Route "bad" has attempts = 1, so one failed attempt also
    // quarantines its file, which then no longer counts as waiting.
    const std::map<std::string, double> expected = {
        {"carry_route_delivered_files_total/ok", 2},   {"carry_route_delivered_bytes_total/ok", 3345},
        {"carry_route_failed_attempts_total/ok", 0},   {"carry_route_quarantined_files_total/ok", 0},
        {"carry_route_waiting_files/ok", 1},           {"carry_route_paused/ok", 0},
        {"carry_route_delivered_files_total/bad", 0},  {"carry_route_failed_attempts_total/bad", 1},
        {"carry_route_quarantined_files_total/bad", 1}, {"carry_route_waiting_files/bad", 0},
        {"carry_route_paused/bad", 0},                 {"carry_route_paused/gone", 1},
        {"carry_route_last_delivery_timestamp_seconds/bad", 0},
    };
    for (const auto& [key, value] : expected) {
        // Asked before s[key], because operator[] adds a missing key with the value 0. A missing
        // sample would then pass as one of the many zeros expected here, and it would also disturb
        // the size checked below.
        ASSERT_EQ(s.count(key), 1u) << key << "\n" << text;
        EXPECT_EQ(s[key], value) << key << "\n" << text;
    }
    // The test's clock readings are in whole seconds, so a second is allowed on either side.
    EXPECT_GE(s["carry_watch_start_timestamp_seconds/"], before - 1) << text;
    EXPECT_LE(s["carry_watch_start_timestamp_seconds/"], after + 1) << text;
    EXPECT_GE(s["carry_route_last_delivery_timestamp_seconds/ok"], s["carry_watch_start_timestamp_seconds/"]);
    EXPECT_LE(s["carry_route_last_delivery_timestamp_seconds/ok"], after + 1);
    // Per route: seven samples, the stuck files' six reasons, and the histogram's
    // buckets, sum and count.
    EXPECT_EQ(s.size(), (7u + 6 + carryhost::kDeliveryBucketBounds.size() + 1 + 2) * 3 + 1) << text;
    EXPECT_EQ(s["carry_route_delivery_seconds_count/ok"], 2) << text;
    // Buckets in this format are cumulative, so the +Inf bucket must equal the histogram's count.
    EXPECT_EQ(s["carry_route_delivery_seconds_bucket/ok/le=+Inf"], 2) << text;
    EXPECT_EQ(s["carry_route_stuck_files/bad/reason=failing"], 0) << "quarantined\n" << text;

    writer.Release();
    ASSERT_GE(UntilLogged(" moved route=ok name=HELD.DAT ", 2 * kInterval + kSlack), 0) << Log();
    ASSERT_GE(Stop(), 0);
    // Parsed into the same map, so the final values replace the earlier ones. One read is enough
    // now: the watch has stopped and no longer renames the file.
    ASSERT_TRUE(ParseStatus(ReadText(status), s, fault)) << fault;
    EXPECT_EQ(s["carry_route_delivered_files_total/ok"], 3);
    EXPECT_EQ(s["carry_route_waiting_files/ok"], 0);
    // The watch's thread rewrites the file while the routes poll, so its scratch copy may
    // be there at any moment of the run; once the watch has stopped, none is left.
    EXPECT_FALSE(Exists(status + ".tmp"));
}

// One file larger than the room left waits by itself: the smaller files behind it are
// delivered, it is told once with the sizes, counted among the stuck files, and goes once
// there is room.
TEST_F(CarryWatch, AFileTooLargeForTheRoomLeftHoldsUpNoOtherFile) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir drive(SmallDrive());
    const std::string in = scratch.MakeSubdir("in"), out = drive.MakeSubdir("out");
    const std::string status = scratch / "carry.prom";
    const int64_t free = carry::platform::FreeBytes("S:\\");
    ASSERT_GT(free, 1200000);
    // About 1,000,000 bytes stay free. The twenty small files take 100,000 in all and each needs
    // about 261,000 free, so they fit to the last one, while the large file does not fit at any
    // moment before the filler goes.
    WriteFile(drive / "filler", std::vector<uint8_t>(static_cast<size_t>(free - 1000000)));
    WriteRoutes("status = " + status + "\n\n" +
                RouteSection("r", in, out, "move = yes\nattempts = 2\nsettle = 0"));
    // The large file comes first in every listing; with the library's reserve of 256,000
    // bytes it needs 1,156,001 free.
    const std::vector<uint8_t> big = RandomBytes(900000, 7);
    WriteFile(in + "a-big.dat", big);
    constexpr int kSmall = 20;
    // Starting at 10 gives all twenty names two digits, s10 to s29. They arrive in upper case,
    // which the wait below relies on when it looks for name=S.
    for (int i = 0; i < kSmall; ++i)
        WriteFile(in + "s" + std::to_string(10 + i) + ".dat", RandomBytes(5000, 200 + i));
    ASSERT_TRUE(Start()) << Output();

    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " moved route=r name=S").size() == kSmall; },
                           3 * kInterval + kSlack),
              0)
        << Log();
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));  // more polls try it again
    EXPECT_TRUE(Exists(in + "a-big.dat"));
    std::string text;
    SecondsUntil([&] { return !(text = ReadText(status)).empty(); }, kSlack);
    std::map<std::string, double> s;
    std::string fault;
    ASSERT_TRUE(ParseStatus(text, s, fault)) << fault << "\n" << text;
    // The file's lack of room shows as a stuck file, and the route itself is not paused. That is
    // the difference from a drive too full for any file.
    EXPECT_EQ(s["carry_route_stuck_files/r/reason=no-room"], 1) << text;
    EXPECT_EQ(s["carry_route_paused/r"], 0) << text;
    EXPECT_EQ(s["carry_route_delivered_files_total/r"], kSmall) << text;

    carry::platform::DeletePath(drive / "filler");
    ASSERT_GE(UntilLogged(" moved route=r name=A-BIG.DAT size=900000 ", 2 * kInterval + kSlack), 0)
        << Log();
    EXPECT_EQ(ReadAll(out + "A-BIG.DAT"), big);
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
    const std::string log = Log();
    // One line, though the file was tried again by several polls and was delivered only later.
    const std::vector<std::string> told = LinesWith(log, " no-room route=r ");
    ASSERT_EQ(told.size(), 1u) << log;
    EXPECT_NE(told[0].find(" no-room route=r name=A-BIG.DAT size=900000 destination=" + out + " free="),
              std::string::npos)
        << told[0];
    // 900,000 + 256,000 + 1: the free space has to be larger than the file and the reserve
    // together, not just equal to them.
    EXPECT_NE(told[0].find(" needed=1156001 "), std::string::npos) << told[0];
    EXPECT_TRUE(LinesWith(log, " paused ").empty()) << log;
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << "waiting for room is no failure\n" << log;
    EXPECT_FALSE(Quarantined(log)) << log;
    ASSERT_TRUE(ParseStatus(ReadText(status), s, fault)) << fault;
    EXPECT_EQ(s["carry_route_stuck_files/r/reason=no-room"], 0);
    EXPECT_EQ(s["carry_route_delivered_files_total/r"], kSmall + 1);
}

// Room made between the library's refusal and the probe that follows it (here the filler
// is deleted just before the probe asks for the free space) is no failure of the file:
// the file is tried again at once and delivered, though one failed attempt would have
// quarantined it. The watch runs in this process, so that the probe's call can be caught.
namespace {
// The hook hands over a plain pointer, so it must point at a std::string that lives until the hook
// is removed.
void DeleteFiller(void* filler) { carry::platform::DeletePath(*static_cast<std::string*>(filler)); }
}  // namespace

// attempts = 1 makes the test strict: a single attempt counted for the refusal would quarantine
// the file at once.
TEST(CarryWatchRoom, RoomMadeBetweenTheRefusalAndTheProbeCountsNoAttempt) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir scratch;
    ScratchDir drive(SmallDrive());
    const std::string in = scratch.MakeSubdir("in"), out = drive.MakeSubdir("out");
    const std::string routes = scratch / "routes.ini", log = scratch / "watch.log";
    // Not const, since its address is passed to the hook as a void*.
    std::string filler = drive / "filler";
    const int64_t free = carry::platform::FreeBytes("S:\\");
    ASSERT_GT(free, 1200000);
    WriteFile(filler, std::vector<uint8_t>(static_cast<size_t>(free - 1000000)));
    WriteFile(routes, RouteSection("r", in, out, "move = yes\nattempts = 1\nsettle = 0"));
    const std::vector<uint8_t> big = RandomBytes(900000, 9);  // needs 1,156,001 free
    WriteFile(in + "big.dat", big);

    carry::platform::ResetFaults();
    // Set after the test's own FreeBytes call above, so that the call caught is one made by the
    // watch, and before the thread starts, so that none slips by.
    carry::platform::BeforeCall(carry::platform::Call::GetDiskFreeSpaceExA, 1, &DeleteFiller, &filler);
    carryhost::WatchHost host;
    host.service = true;  // no console of its own in a test program
    // Written by the watch's thread and read after join(), which makes the access safe without a
    // lock.
    int code = -1;
    std::thread watch([&] {
        code = carryhost::RunWatch({"--routes", routes, "--interval", kIntervalText, "--log", log},
                                   host);
    });
    // A quarantine ends the wait as well, so a wrong outcome is reported without sitting out the
    // whole limit. No ASSERT may stand between the thread's start and join(): it would return from
    // the test, and destroying a thread that is still joinable ends the program.
    const double ended = SecondsUntil(
        [&] {
            const std::string text = ReadText(log);
            return text.find(" moved route=r name=BIG.DAT ") != std::string::npos || Quarantined(text);
        },
        kStartLimit);
    // A file of this name beside the routes file tells the watch to stop. Without it join() would
    // wait for a watch that goes on polling.
    WriteFile(routes + ".stop", "");
    watch.join();
    // The hook is what deletes the filler, so its absence shows that the hook ran.
    const bool caught = !Exists(filler);
    // Removes the hook while `filler` still exists and after the watch's thread has ended.
    carry::platform::ResetFaults();

    const std::string text = ReadText(log);
    // Checked first: if the hook did not run, the room was not made at the moment this test is
    // about, and the other checks would say nothing about it.
    ASSERT_TRUE(caught) << "the probe asked for no free space\n" << text;
    ASSERT_GE(ended, 0) << text;
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(ReadAll(out + "BIG.DAT"), big);
    EXPECT_FALSE(Exists(in + "big.dat"));
    EXPECT_TRUE(LinesWith(text, " failed ").empty()) << text;
    EXPECT_TRUE(LinesWith(text, " no-room ").empty()) << text;
    EXPECT_FALSE(Quarantined(text)) << text;
}

// A file that no poll will move on shows in the status file by why: a name longer than a
// record takes, one the ANSI code page cannot name, one whose attempts keep failing.
TEST_F(CarryWatch, FilesThatStayForEverAreCountedByTheirReason) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    const std::string status = scratch / "carry.prom";
    // With 1000 attempts c.txt goes on failing for the whole test. A small number would quarantine
    // it, and it would then no longer be counted as failing.
    WriteRoutes("status = " + status + "\n\n" +
                RouteSection("r", in, out, "move = yes\nsettle = 0\nattempts = 1000"));
    WriteFile(in + "a-name-longer-than-thirty-characters.txt", "long");
    // Needs its own helper, because a path in the ANSI code page cannot hold these characters.
    ASSERT_TRUE(carry::host::WriteFileNamedInUtf8(in, "\xE6\x8A\xA5\xE5\x91\x8A.txt", "c"));  // 报告.txt
    WriteFile(out + "C.TXT", "in the way");
    WriteFile(in + "c.txt", "refused");
    WriteFile(in + "d.txt", "fine");
    ASSERT_TRUE(Start()) << Output();
    ASSERT_GE(SecondsUntil(
                  [&] {
                      const std::string log = Log();
                      return log.find(" moved route=r name=D.TXT ") != std::string::npos &&
                             log.find(" failed route=r name=C.TXT ") != std::string::npos;
                  },
                  2 * kInterval + kSlack),
              0)
        << Log();
    SleepMs(static_cast<uint32_t>(2 * kInterval * 1000));  // a poll after them has written the file
    std::string text;
    SecondsUntil([&] { return !(text = ReadText(status)).empty(); }, kSlack);
    std::map<std::string, double> s;
    std::string fault;
    ASSERT_TRUE(ParseStatus(text, s, fault)) << fault << "\n" << text;
    // Each of the three stays for a different reason and is counted under that one alone. The
    // delivery histogram holds one entry, for d.txt, so files that stay do not enter it.
    const std::map<std::string, double> expected = {
        {"carry_route_stuck_files/r/reason=name-too-long", 1},
        {"carry_route_stuck_files/r/reason=unnamable", 1},
        {"carry_route_stuck_files/r/reason=failing", 1},
        {"carry_route_stuck_files/r/reason=no-room", 0},
        {"carry_route_delivery_seconds_count/r", 1},
        {"carry_route_delivery_seconds_bucket/r/le=+Inf", 1},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(s.count(key), 1u) << key << "\n" << text;
        EXPECT_EQ(s[key], value) << key << "\n" << text;
    }
    EXPECT_GE(s["carry_route_delivery_seconds_sum/r"], 0) << text;
    ASSERT_GE(Stop(), 0);
}

namespace {

// When `routes` has a text, the test writes it to a file and builds the command line itself, so
// `args` is not used for that case.
struct StartCase {
    std::string routes;   // the routes file's text; empty: none is given
    std::string args;     // the rest of the command line
    uint32_t code;
    std::string message;  // what the output must hold
};

}  // namespace

// Each case runs carry to its end and compares the exit code and a part of the output. Requests
// for help or the version end with 0, mistakes in the command line or the routes with 2.
TEST(CarryCommands, HelpVersionErrorsAndRoutesThatCannotWork) {
    ScratchDir scratch;
    const std::string routes = scratch / "routes.ini";
    const std::string in = scratch.MakeSubdir("in");
    const std::vector<StartCase> cases = {
        {"", "--help", 0, "carry watch [options] (INCOMING DEST | --routes FILE)\n       carry replay"},
        {"", "--version", 0, std::string("carry ") + CARRYLIB_VERSION_STRING + "\n"},
        {"", "watch --help", 0, "  --settle SEC "},
        {"", "replay --help", 0, "usage: carry replay [--failed DIR] INCOMING"},
        {"", "--bogus", 2, "carry: unknown option --bogus\nSee carry --help.\n"},
        {"", "watch --bogus", 2, "carry watch: unknown option --bogus\nSee carry watch --help.\n"},
        {"", "replay", 2, "carry replay: give the incoming directory, or --routes FILE\nSee carry "
                          "replay --help.\n"},
        {"", "watch --settle 3601 C:\\in C:\\out", 2, "--settle takes seconds from 0 to 3600"},
        {"", "watch C:\\in\\ c:/IN", 2,
         "route [main]: the incoming directory C:\\in\\ is its destination directory c:/IN\\"},
        {"[r]\nincoming = C:\\store\\in\ndestination = C:\\store\n", "", 2,
         routes + ": route [r]: the incoming directory C:\\store\\in\\ lies inside its destination "
                  "directory C:\\store\\"},
        {"[r]\nincoming = C:\\in\ndestination = C:\\out\nsecond = C:\\in\\\n", "", 2,
         "is its second directory"},
        {"[r]\nincoming = C:\\in\ndestination = C:\\out\nfailed = C:\\in\n", "", 2,
         "the failed directory is the incoming directory C:\\in\\"},
        {"[r]\nincoming = C:\\\xE6\x8A\xA5\ndestination = C:\\out\n", "", 2,
         routes + ":2: a character that the ANSI code page cannot hold"},
    };
    for (const StartCase& c : cases) {
        std::string args = c.args;
        if (!c.routes.empty()) {
            WriteFile(routes, c.routes);
            args = "watch --routes " + Quoted(routes);
        }
        std::string output;
        // EXPECT rather than ASSERT, so one failing case does not keep the rest from being run.
        EXPECT_EQ(RunCarry(scratch, args, output), c.code) << args << "\n" << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << args << "\n" << output;
        // A mistake is answered with a short message that points to --help, and the usage text is
        // not printed with it.
        if (c.code == 2) {
            EXPECT_EQ(output.find("usage:"), std::string::npos) << output;
        }
    }
}

// The directory's name is held in two encodings: code page 1251 for the test's own file calls and
// UTF-8 for the routes file. The route works only if the watch recognises the second and converts
// it.
TEST_F(CarryWatch, ARoutesFileSavedInUtf8WithoutAMarkNamesItsDirectoriesInUtf8) {
    if (!RussianLocale()) GTEST_SKIP() << "needs the Russian locale (code page 1251)";
    const std::string in = scratch.MakeSubdir("\xE2\xF5\xEE\xE4");  // вход in code page 1251
    const std::string out = scratch.MakeSubdir("out");
    const std::string inUtf8 = carry::host::AnsiToUtf8(in);
    // If both encodings gave the same bytes, the test would pass without any conversion having
    // taken place.
    ASSERT_NE(inUtf8, in);
    WriteRoutes(RouteSection("r", inUtf8, out, "move = yes\nsettle = 0"));
    ASSERT_TRUE(Start()) << Output();
    WriteFile(in + "f.txt", "through a Cyrillic directory");
    ASSERT_GE(UntilLogged(" moved route=r name=F.TXT ", 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(ReadText(out + "F.TXT"), "through a Cyrillic directory");
    // The log writes the directory in UTF-8, so the line is compared with that form and not with
    // the name used on disk.
    EXPECT_NE(Log().find(" route route=r incoming=" + inUtf8 + " "), std::string::npos) << Log();
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
}

// The failed directory lies on S: and the incoming one in the ordinary scratch directory, so a
// file cannot get back by a plain rename. D.DAT has to be copied across, while the stamped
// duplicate is left, which makes the exit code 1.
TEST(CarryReplay, AFailedDirectoryOnAnotherVolumeIsEmptiedThroughTheLibrary) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir scratch;
    ScratchDir drive(SmallDrive());
    const std::string in = scratch.MakeSubdir("in"), failed = drive.MakeSubdir("failed");
    drive.MakeSubdir("failed\\DUBL");
    const std::vector<uint8_t> bytes = RandomBytes(70000, 5);
    WriteFile(failed + "D.DAT", bytes);
    WriteFile(failed + "D.DAT.reason.txt", "why d");
    WriteFile(failed + "DUBL\\101010-E.DAT", "e");
    std::string output;
    EXPECT_EQ(RunCarry(scratch, "replay --failed " + QuotedDir(failed) + " " + QuotedDir(in), output), 1u)
        << output;
    EXPECT_EQ(ReadAll(in + "D.DAT"), bytes);
    // D.DAT and its reason file are both gone. The listing is empty although DUBL is still inside,
    // as it names files and not directories.
    EXPECT_EQ(FileNames(failed), std::vector<std::string>{});
    EXPECT_EQ(LinesWith(output, "replayed route=main name=D.DAT ").size(), 1u) << output;
    // A stamped name would need a rename across volumes to lose its stamp: it stays.
    EXPECT_EQ(FileNames(failed + "DUBL\\"), std::vector<std::string>{"101010-E.DAT"});
    // The line gives the name without its stamp, E.DAT, though the file on disk is still
    // 101010-E.DAT.
    EXPECT_EQ(LinesWith(output, "kept route=main name=E.DAT from=" + failed +
                                    "DUBL\\ reason=\"cannot be renamed into the incoming directory")
                  .size(),
              1u)
        << output;
}

// Both steps are made to go wrong, first the delivery and then the quarantine, so that the log
// lines of both can be checked for the directories they name.
TEST_F(CarryWatch, EveryLineOfAFailedTransferNamesTheRouteDirectories) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    const std::string arc = scratch.MakeSubdir("arc");
    WriteFile(scratch / "blocker", "a file where the failed directory would go");
    const std::string failed = scratch / "blocker\\failed\\";
    WriteRoutes(RouteSection("r", in, out,
                             "second = " + arc + "\nattempts = 1\nsettle = 0\nfailed = " + failed));
    WriteFile(out + "G.TXT", "in the way");
    WriteFile(in + "g.txt", "refused");
    ASSERT_TRUE(Start()) << Output();
    ASSERT_GE(UntilLogged(" quarantine-failed route=r name=G.TXT ", 2 * kInterval + kSlack), 0) << Log();
    ASSERT_GE(Stop(), 0);
    const std::string log = Log();
    // The text runs on without a gap from the name to the second directory, so the order of the
    // fields is checked along with their values. The size is 7, the length of "refused".
    EXPECT_EQ(LinesWith(log, " failed route=r name=G.TXT size=7 attempt=1/1 message=\"" +
                                 std::string(kTakenMessage) + "\" incoming=" + in +
                                 " destination=" + out + " second=" + arc)
                  .size(),
              1u)
        << log;
    EXPECT_EQ(LinesWith(log, " quarantine-failed route=r name=G.TXT size=7 message=\"cannot create the "
                             "failed directory " + failed + "\" incoming=" + in + " failed=" + failed)
                  .size(),
              1u)
        << log;
    // After the failed quarantine the file is still in the incoming directory with its contents
    // unchanged, so nothing was lost.
    EXPECT_EQ(ReadText(in + "g.txt"), "refused");
}
