// Routes with more than one worker, end to end: each file transferred once and counted
// once in the log, the summary and the status file; a stop finishes every worker's file in
// hand; a reload that changes the number of workers restarts the route; and carry's
// single drain with workers.
#include <map>
#include <set>

#include "carry/carry_watch.h"
#include "platform/host/host_files.h"

using namespace carry::test;
using namespace carry::test::watch;

namespace {

// "file-007.dat": lower-case, as most writers name their files; the library's record
// (and the destination) upper-cases it.
std::string Numbered(const char* stem, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%03d.dat", stem, n);
    return name;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The worker= values of the lines given; zero for a line without one.
std::multiset<int> Workers(const std::vector<std::string>& lines) {
    std::multiset<int> workers;
    for (const std::string& line : lines) {
        const size_t at = line.find(" worker=");
        workers.insert(at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 8));
    }
    return workers;
}

// The value of the status file's sample `metric{route="ROUTE"}`, or -1.
long long Sample(const std::string& status, const std::string& metric, const std::string& route) {
    const std::string key = metric + "{route=\"" + route + "\"} ";
    const size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + key.size());
}

}  // namespace

// 300 files moved by 4 workers and 100 copied by 3 (a copy stays in its incoming
// directory and is looked at again at each poll): every file arrives whole, and each has
// one line, counted once in the stop line, the summary and the status file.
TEST_F(CarryWatch, WorkersDeliverEachFileOnceAndCountItOnce) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    const std::string cin = scratch.MakeSubdir("cin"), cout = scratch.MakeSubdir("cout");
    const std::string status = scratch / "status.prom";
    WriteRoutes(RouteSection("moves", in, out, "move = yes\nsettle = 0\nworkers = 4") +
                RouteSection("copies", cin, cout, "settle = 0\nworkers = 3"));
    constexpr int kMoved = 300, kCopied = 100;
    std::map<std::string, std::vector<uint8_t>> sent;  // upper-cased name -> bytes
    for (int n = 1; n <= kMoved; ++n) {
        const std::vector<uint8_t> bytes = RandomBytes(100 + 37 * n, n);
        WriteFile(in + Numbered("file", n), bytes);
        sent[Upper(Numbered("file", n))] = bytes;
    }
    for (int n = 1; n <= kCopied; ++n) WriteFile(cin + Numbered("copy", n), RandomBytes(500, 1000 + n));
    ASSERT_TRUE(Start("--status " + Quoted(status))) << Output();

    ASSERT_GE(SecondsUntil(
                  [&] {
                      const std::string log = Log();
                      return LinesWith(log, " moved route=moves ").size() >= kMoved &&
                             LinesWith(log, " copied route=copies ").size() >= kCopied;
                  },
                  60 + kSlack),
              0)
        << Log();
    // Later polls list the copies again and leave them.
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();

    const std::string log = Log();
    for (const auto& [name, bytes] : sent) {
        EXPECT_EQ(LinesWith(log, " moved route=moves name=" + name + " ").size(), 1u) << name;
        EXPECT_EQ(ReadAll(out + name), bytes) << name;
    }
    for (int n = 1; n <= kCopied; ++n) {
        const std::string name = Upper(Numbered("copy", n));
        EXPECT_EQ(LinesWith(log, " copied route=copies name=" + name + " ").size(), 1u) << name;
        EXPECT_EQ(ReadAll(cout + name), RandomBytes(500, 1000 + n)) << name;
        EXPECT_TRUE(Exists(cin + Numbered("copy", n))) << "a copy leaves its source";
    }
    EXPECT_EQ(LinesWith(log, " moved route=moves ").size(), size_t{kMoved}) << log;
    EXPECT_EQ(LinesWith(log, " copied route=copies ").size(), size_t{kCopied}) << log;
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << log;
    EXPECT_EQ(FileNames(in).size(), 0u) << "every source of a move is gone";

    // Each transfer line names its worker; the files were shared out among them.
    const std::multiset<int> movers = Workers(LinesWith(log, " moved route=moves "));
    EXPECT_EQ(movers.count(0), 0u) << "a line without its worker";
    EXPECT_GE(*movers.begin(), 1);
    EXPECT_LE(*movers.rbegin(), 4);
    EXPECT_GE(std::set<int>(movers.begin(), movers.end()).size(), 2u) << log;
    const std::multiset<int> copiers = Workers(LinesWith(log, " copied route=copies "));
    EXPECT_EQ(copiers.count(0), 0u);
    EXPECT_LE(*copiers.rbegin(), 3);

    EXPECT_EQ(LinesWith(log, " route route=moves ").size(), 1u);
    EXPECT_EQ(LinesWith(log, " workers=4").size(), 1u) << "the route's line names its workers";
    EXPECT_EQ(LinesWith(log, " stop reason=stop-file moved=300 copied=100 current=0 ").size(), 1u)
        << log;
    EXPECT_NE(Output().find(": 300 moved, 100 copied, 0 already current"), std::string::npos)
        << Output();
    const std::string prom = ReadText(status);
    EXPECT_EQ(Sample(prom, "carry_route_delivered_files_total", "moves"), kMoved) << prom;
    EXPECT_EQ(Sample(prom, "carry_route_delivered_files_total", "copies"), kCopied) << prom;
    EXPECT_EQ(Sample(prom, "carry_route_waiting_files", "moves"), 0) << prom;
}

// Two workers, each with a large move in hand when the stop file appears: both finish,
// whole, before the watch ends, and no file is begun after the stop.
TEST_F(CarryWatch, AStopFinishesEveryWorkersFileInHandAndBeginsNoOther) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 0\nworkers = 2"));
    // Sparse, so they are made at once; the transfers read and write all of them. The
    // files are handed out in the order of their names: big-a and big-b first. (Their
    // size is a compromise: long enough to be in hand at the stop, short enough not to
    // hold up the disk for the tests that run beside this one.)
    constexpr uint64_t kBig = uint64_t{512} << 20;
    for (const char* name : {"big-a.dat", "big-b.dat", "big-c.dat"}) {
        WriteFile(in + name, "");
        ASSERT_TRUE(carry::host::SetFileLength(in + name, kBig));
    }
    for (int n = 1; n <= 20; ++n) WriteFile(in + Numbered("small", n), Numbered("small", n));
    ASSERT_TRUE(Start()) << Output();
    // The copies are written under temporary names in the destination's own folder.
    const std::string temporary = out + ".carrylib-tmp\\";
    ASSERT_GE(SecondsUntil([&] { return FileNames(temporary).size() == 2; }, 2 * kInterval + kSlack),
              0)
        << Log();
    EXPECT_TRUE(LinesWith(Log(), " moved route=r name=BIG-").empty())
        << "a large file was no longer in hand at the stop: " << Log();

    ASSERT_GE(Stop(120), 0) << Log();
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();
    const std::string log = Log();
    const size_t stopping = log.find(" stopping reason=stop-file");
    ASSERT_NE(stopping, std::string::npos) << log;
    std::set<int> workers;
    for (const char* name : {"BIG-A.DAT", "BIG-B.DAT"}) {
        const std::vector<std::string> lines =
            LinesWith(log, std::string(" moved route=r name=") + name + " size=536870912 ");
        ASSERT_EQ(lines.size(), 1u) << "not finished: " << name << "\n" << log;
        EXPECT_GT(log.find(lines[0]), stopping) << "finished before the stop: " << log;
        workers.insert(*Workers(lines).begin());
        uint64_t size = 0;
        EXPECT_TRUE(carry::host::RealFileSize(out + name, size));
        EXPECT_EQ(size, kBig) << name;
    }
    EXPECT_EQ(workers, (std::set<int>{1, 2})) << "one file in each worker's hand: " << log;
    EXPECT_FALSE(Exists(in + "big-a.dat") || Exists(in + "big-b.dat"));
    // The files not handed out before the stop stay whole where they are.
    EXPECT_EQ(LinesWith(log, " moved route=r ").size(), 2u) << log;
    EXPECT_EQ(FileNames(out), (std::vector<std::string>{"BIG-A.DAT", "BIG-B.DAT"}));
    uint64_t size = 0;
    EXPECT_TRUE(carry::host::RealFileSize(in + "big-c.dat", size));
    EXPECT_EQ(size, kBig);
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(ReadText(in + Numbered("small", n)), Numbered("small", n));
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << log;
    EXPECT_EQ(LinesWith(log, " stop reason=stop-file moved=2 ").size(), 1u) << log;
}

// workers = 1 keeps the route's lines as they were; a reload to 4 restarts the route,
// whose files then carry their worker, each delivered once.
TEST_F(CarryWatch, AReloadThatChangesTheWorkersRestartsTheRoute) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 0"));
    ASSERT_TRUE(Start()) << Output();
    WriteFile(in + "first.txt", "one worker");
    ASSERT_GE(UntilLogged(" moved route=r name=FIRST.TXT ", 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(LinesWith(Log(), " worker=").size(), 0u) << Log();
    const std::string routeLine = LinesWith(Log(), " route route=r ").front();
    EXPECT_EQ(routeLine.substr(routeLine.size() - 10), " workers=1") << routeLine;

    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 0\nworkers = 4"));
    ASSERT_GE(SecondsUntil(
                  [&] {
                      const std::string log = Log();
                      return !LinesWith(log, " reloaded routes=1 added=0 removed=0 changed=1").empty() &&
                             !LinesWith(log, " retired route=r reason=changed").empty() &&
                             LinesWith(log, " route route=r ").size() == 2;
                  },
                  3 * kInterval + kSlack),
              0)
        << Log();
    EXPECT_NE(LinesWith(Log(), " route route=r ").back().find(" workers=4"), std::string::npos);
    for (int n = 1; n <= 40; ++n) WriteFile(in + Numbered("later", n), Numbered("later", n));
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " moved route=r name=LATER-").size() >= 40; },
                           2 * kInterval + kSlack),
              0)
        << Log();
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();
    const std::string log = Log();
    for (int n = 1; n <= 40; ++n) {
        const std::string name = Upper(Numbered("later", n));
        const std::vector<std::string> lines = LinesWith(log, " moved route=r name=" + name + " ");
        ASSERT_EQ(lines.size(), 1u) << name << "\n" << log;
        EXPECT_NE(lines[0].find(" worker="), std::string::npos) << lines[0];
        EXPECT_EQ(ReadText(out + name), Numbered("later", n));
    }
    EXPECT_EQ(LinesWith(log, " stop reason=stop-file moved=41 ").size(), 1u) << log;
}

// A file that always fails is counted and quarantined once while the other workers go on;
// replayed once the way is clear, it is delivered once.
TEST_F(CarryWatch, WithWorkersAFailingFileIsQuarantinedOnceAndDeliveredOnceReplayed) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 0\nattempts = 2\nworkers = 3"));
    WriteFile(out + "TAKEN.TXT", "the destination's own file");  // the name is taken, no DUBL
    WriteFile(in + "taken.txt", "refused");
    for (int n = 1; n <= 30; ++n) WriteFile(in + Numbered("ok", n), Numbered("ok", n));
    ASSERT_TRUE(Start()) << Output();
    ASSERT_GE(UntilLogged(" quarantined route=r name=TAKEN.TXT ", 3 * kInterval + 2 * kSlack), 0)
        << Log();
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " moved route=r name=OK-").size() >= 30; },
                           2 * kInterval + kSlack),
              0)
        << Log();
    EXPECT_EQ(ReadText(in + "failed\\TAKEN.TXT"), "refused");
    EXPECT_EQ(ReadText(out + "TAKEN.TXT"), "the destination's own file");

    carry::platform::DeletePath(out + "TAKEN.TXT");
    ChildProcess replay;
    ASSERT_TRUE(replay.Start(Quoted(CarryExe()) + " replay --routes " + Quoted(routesFile),
                             scratch / "replay.txt"));
    ASSERT_TRUE(replay.Wait(60000));
    EXPECT_EQ(replay.ExitCode(), 0u) << ReadText(scratch / "replay.txt");
    ASSERT_GE(UntilLogged(" moved route=r name=TAKEN.TXT ", 2 * kInterval + kSlack), 0) << Log();
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();
    const std::string log = Log();
    EXPECT_EQ(LinesWith(log, " moved route=r name=TAKEN.TXT ").size(), 1u) << log;
    EXPECT_EQ(ReadText(out + "TAKEN.TXT"), "refused");
    const std::vector<std::string> failed = LinesWith(log, " failed route=r name=TAKEN.TXT ");
    ASSERT_EQ(failed.size(), 2u) << log;
    EXPECT_NE(failed[0].find(" attempt=1/2 "), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find(" attempt=2/2 "), std::string::npos) << failed[1];
    EXPECT_EQ(Workers(failed).count(0), 0u) << "a failure names its worker";
    EXPECT_EQ(LinesWith(log, " quarantined route=r name=TAKEN.TXT ").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, " stop reason=stop-file moved=31 copied=0 current=0 ").size(), 1u)
        << log;
    EXPECT_NE(log.find(" failed-attempts=2 quarantined=1 "), std::string::npos) << log;
}

// carry --workers: the single drain shares the files out; each is moved once.
TEST(CarryDrainWorkers, EachFileIsMovedOnce) {
    ScratchDir scratch;
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    constexpr int kFiles = 200;
    for (int n = 1; n <= kFiles; ++n) WriteFile(in + Numbered("file", n), RandomBytes(3000, n));
    const std::string output = scratch / "output.txt";
    // Without their last backslash, which would escape the closing quote.
    auto arg = [](const std::string& dir) { return Quoted(dir.substr(0, dir.size() - 1)); };
    ChildProcess carry;
    ASSERT_TRUE(carry.Start(Quoted(CarryExe()) + " --move --workers 8 " + arg(in) + " " + arg(out),
                            output));
    ASSERT_TRUE(carry.Wait(120000));
    const std::string text = ReadText(output);
    EXPECT_EQ(carry.ExitCode(), 0u) << text;
    for (int n = 1; n <= kFiles; ++n) {
        const std::string name = Upper(Numbered("file", n));
        EXPECT_EQ(LinesWith(text, "moved  " + name + " (3000 bytes)").size(), 1u) << name;
        EXPECT_EQ(ReadAll(out + name), RandomBytes(3000, n)) << name;
    }
    EXPECT_NE(text.find("moved 200 files (0 already current), 600000 bytes in "), std::string::npos)
        << text;
    EXPECT_EQ(FileNames(in).size(), 0u);
}

// With workers a file is taken once it has settled, an excluded one never, and names the
// library cannot take are reported once and left where they are.
TEST_F(CarryWatch, WithWorkersSettleExcludesAndUntakeableNamesHoldPerFile) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 2\nworkers = 4"));
    ASSERT_TRUE(Start()) << Output();
    const double written = MonotonicSeconds();  // the files' last-write times are later
    const std::string wide = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
    const std::string longName = "a-name-longer-than-a-record-holds.txt";
    ASSERT_TRUE(carry::host::WriteFileNamedInUtf8(in, wide, "report"));
    WriteFile(in + longName, "long");
    WriteFile(in + "part.tmp", "still being written");
    for (int n = 1; n <= 12; ++n) WriteFile(in + Numbered("fresh", n), Numbered("fresh", n));

    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " moved route=r name=FRESH-").size() == 12; },
                           2 + 2 * kInterval + kSlack),
              0)
        << Log();
    // Two seconds less the clocks' steps: without the settle, the first poll takes them.
    EXPECT_GE(MonotonicSeconds() - written, 1.9) << "taken before it had settled: " << Log();
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));  // more polls take nothing more
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();

    const std::string log = Log();
    EXPECT_EQ(LinesWith(log, " moved route=r ").size(), 12u) << log;
    EXPECT_EQ(ReadText(in + "part.tmp"), "still being written");
    EXPECT_EQ(ReadText(in + longName), "long");
    EXPECT_TRUE(carry::host::FileNamedInUtf8Exists(in, wide));
    EXPECT_EQ(LinesWith(log, " unnamable route=r name=" + wide + " ").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, " unnamable route=r name=" + longName + " ").size(), 1u) << log;
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << log;
    carry::host::RemoveFileNamedInUtf8(in, wide);
}

// Files that fail at the same moment on several workers are each a file's own fault: the
// destination probes they cause do not get in each other's way and pause nothing.
TEST_F(CarryWatch, FilesFailingTogetherOnSeveralWorkersCountEachAttempt) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 0\nattempts = 2\nworkers = 4"));
    constexpr int kFiles = 16;
    for (int n = 1; n <= kFiles; ++n) {
        WriteFile(out + Upper(Numbered("taken", n)), "the destination's own file");
        WriteFile(in + Numbered("taken", n), "refused");
    }
    ASSERT_TRUE(Start()) << Output();
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " quarantined route=r ").size() == kFiles; },
                           3 * kInterval + 2 * kSlack),
              0)
        << Log();
    ASSERT_GE(Stop(), 0);
    const std::string log = Log();
    EXPECT_TRUE(LinesWith(log, " paused ").empty()) << log;
    for (int n = 1; n <= kFiles; ++n) {
        const std::string name = Upper(Numbered("taken", n));
        EXPECT_EQ(LinesWith(log, " failed route=r name=" + name + " size=7 attempt=1/2 ").size(), 1u)
            << name;
        EXPECT_EQ(LinesWith(log, " failed route=r name=" + name + " size=7 attempt=2/2 ").size(), 1u)
            << name;
        EXPECT_EQ(ReadText(in + "failed\\" + name), "refused");
    }
}

// Taken names diverted at once by several workers: the first diversion makes the
// duplicates folder while the others find it missing too, and none of them fails.
TEST_F(CarryWatch, TakenNamesDivertedTogetherIntoTheDuplicatesFolderDoNotFail) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 0\ndubl = yes\nworkers = 4"));
    constexpr int kFiles = 16;
    for (int n = 1; n <= kFiles; ++n) {
        WriteFile(out + Upper(Numbered("taken", n)), "the destination's own file");
        WriteFile(in + Numbered("taken", n), "diverted");
    }
    ASSERT_TRUE(Start()) << Output();
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " moved route=r ").size() == kFiles; },
                           2 * kInterval + kSlack),
              0)
        << Log();
    ASSERT_GE(Stop(), 0);
    const std::string log = Log();
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << log;
    EXPECT_EQ(FileNames(out + "DUBL\\").size(), size_t{kFiles});
    EXPECT_EQ(FileNames(in).size(), 0u);
}
