// carry watch end to end: carry.exe started in the background on real directories, fed
// files while it runs, and stopped with its stop file.
#include "carry/carry_watch.h"
#include "platform/host/host_files.h"

using namespace carry::test;
using namespace carry::test::watch;

// Two routes run in one process, one moving and one copying, so a single run shows how they
// differ. Each delivery is checked from both sides: the log says it happened, and the directories
// show the bytes arrived and whether the source is gone.
TEST_F(CarryWatch, DeliversFilesDroppedWhileItRunsAndStopsOnTheStopFile) {
    // File names are appended to these paths with no separator, so each path has to end in a
    // backslash. Without it, in1 + "a.txt" would name a file beside the directory and no route
    // would see it.
    const std::string in1 = scratch.MakeSubdir("in1"), out1 = scratch.MakeSubdir("out1");
    const std::string in2 = scratch.MakeSubdir("in2"), out2 = scratch.MakeSubdir("out2");
    const std::string arc2 = scratch.MakeSubdir("arc2");
    WriteRoutes("; moved, and copied with an archive copy\n" +
                RouteSection("moves", in1, out1, "move = yes") +
                RouteSection("copies", in2, out2, "second = " + arc2 + "\nmasks = *.dat"));
    ASSERT_TRUE(Start()) << Output();

    // The lengths reappear in the log checks below as size=70000 and size=1234, so changing one
    // here means changing it there too.
    const std::vector<uint8_t> a = RandomBytes(70000, 1), b = RandomBytes(1234, 2);
    WriteFile(in1 + "a.txt", a);
    WriteFile(in2 + "b.dat", b);
    WriteFile(in2 + "skip.txt", "not one of the masks");
    // Both lines are looked for in one snapshot of the log, so the wait ends only when both
    // deliveries are recorded. The files are read straight afterwards, which relies on a delivery
    // being logged once its bytes are in place.
    const double delivered = SecondsUntil(
        [&] {
            const std::string log = Log();
            return log.find(" moved route=moves name=A.TXT ") != std::string::npos &&
                   log.find(" copied route=copies name=B.DAT ") != std::string::npos;
        },
        2 * kInterval + kSlack);
    // The lower bound comes first and ends the test, because a negative result stands for a wait
    // that ran out, and it would pass the upper bound on the next line.
    ASSERT_GE(delivered, 0) << Log();
    EXPECT_LE(delivered, 2 * kInterval + kSlack);
    EXPECT_EQ(ReadAll(out1 + "A.TXT"), a);
    EXPECT_EQ(ReadAll(out2 + "B.DAT"), b);
    EXPECT_EQ(ReadAll(arc2 + "B.DAT"), b);
    EXPECT_FALSE(Exists(in1 + "a.txt")) << "a move takes the source";
    EXPECT_TRUE(Exists(in2 + "b.dat")) << "a copy leaves it";
    // Delivered names are in upper case, so the file that must not appear is looked for under the
    // name it would have been given.
    EXPECT_FALSE(Exists(out2 + "SKIP.TXT"));

    // The copied file stays in its incoming directory; later polls do not copy it again.
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));
    // The log is read again after the extra polls. A count of exactly one then shows that b.dat,
    // still in in2, was not taken a second time, which a plain search for the line could not tell.
    const std::string log = Log();
    EXPECT_EQ(LinesWith(log, " moved route=moves name=A.TXT size=70000 to=" + out1).size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, " copied route=copies name=B.DAT size=1234 to=" + out2).size(), 1u) << log;

    const double stopped = Stop();
    ASSERT_GE(stopped, 0) << "carry did not stop on its stop file";
    EXPECT_LE(stopped, kInterval + kSlack);
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();
    EXPECT_FALSE(Exists(stopFile)) << "the stop file is used up";
    // The totals cover both routes: a.txt is the one move and b.dat the one copy, while skip.txt
    // counts in neither.
    EXPECT_EQ(LinesWith(Log(), " stop reason=stop-file moved=1 copied=1 ").size(), 1u) << Log();
    EXPECT_NE(Output().find("watch stopped (stop-file)"), std::string::npos) << Output();
}

TEST_F(CarryWatch, AFileHeldByItsWriterIsDeliveredOnceTheWriterLetsGo) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes"));
    const std::vector<uint8_t> bytes = RandomBytes(5000, 3);
    // The file is written and held before carry starts, so no poll can find it free before the
    // holder has it.
    WriteFile(in + "held.dat", bytes);
    FileHolder writer(in + "held.dat", "w", "r");
    // If the hold was not obtained, the file could be taken at once and the rest of the test would
    // say nothing about held files.
    ASSERT_TRUE(writer.holding());
    ASSERT_TRUE(Start()) << Output();

    // Three intervals give carry several chances to take the file, so its absence from out means
    // it was passed over and not merely unseen.
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));
    EXPECT_FALSE(Exists(out + "HELD.DAT")) << "taken while its writer still had it open";
    EXPECT_TRUE(Exists(in + "held.dat"));

    writer.Release();
    const double delivered = UntilLogged(" moved route=r name=HELD.DAT ", 2 * kInterval + kSlack);
    ASSERT_GE(delivered, 0) << Log();
    EXPECT_EQ(ReadAll(out + "HELD.DAT"), bytes);
    EXPECT_FALSE(Exists(in + "held.dat"));
    // A held file is waited for, not tried and failed. A failed line here would mean that a slow
    // writer uses up the route's attempts.
    EXPECT_TRUE(LinesWith(Log(), " failed ").empty()) << Log();
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
}

TEST_F(CarryWatch, AFileThatAlwaysFailsIsQuarantinedWithItsReason) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    const std::string ok = scratch.MakeSubdir("okin"), okOut = scratch.MakeSubdir("okout");
    // With attempts = 2 the file should leave two failed lines, 1/2 and 2/2, and then one
    // quarantined line. The ok route sits in the same file to show that the trouble stays with its
    // own route.
    WriteRoutes(RouteSection("ok", ok, okOut, "move = yes") +
                RouteSection("bad", in, out, "move = yes\nattempts = 2"));
    WriteFile(out + "C.TXT", "the destination's own file");  // the name is taken, no DUBL
    ASSERT_TRUE(Start()) << Output();
    const std::vector<uint8_t> bytes = RandomBytes(3000, 4);
    WriteFile(in + "c.txt", bytes);

    // The route sets no failed directory, so this is the default one: failed, inside the incoming
    // directory.
    const std::string failed = in + "failed\\";
    // The limit is wider than for a plain delivery because two attempts, on separate polls, have
    // to fail before the file is set aside.
    ASSERT_GE(UntilLogged(" quarantined route=bad name=C.TXT ", 3 * kInterval + 2 * kSlack), 0)
        << Log();
    EXPECT_EQ(ReadAll(failed + "C.TXT"), bytes);
    EXPECT_FALSE(Exists(in + "c.txt"));
    // The file already at the destination must survive both attempts unchanged; a refused name is
    // never overwritten.
    EXPECT_EQ(ReadText(out + "C.TXT"), "the destination's own file");

    const std::string reason = ReadText(failed + "C.TXT.reason.txt");
    EXPECT_NE(reason.find(std::string("Last message: ") + kTakenMessage), std::string::npos)
        << reason;
    // Each attempt's time stands on a line of its own, indented by two spaces and starting with
    // the century, so this search picks out those lines alone. Two attempts give two lines.
    const std::vector<std::string> times = LinesWith(reason, "  20");
    ASSERT_EQ(times.size(), 2u) << reason;
    // Two spaces, ten characters of date, one space and eight of time make 21. A longer or shorter
    // line means that the layout changed or something was added after the time.
    for (const std::string& t : times) EXPECT_EQ(t.size(), 2 + 19u) << t;  // "  YYYY-MM-DD HH:MM:SS"

    const std::string log = Log();
    // The first failure is matched with its full message. The second, below, is matched by its
    // counter alone, since the reason file has already been checked for the last message.
    EXPECT_EQ(LinesWith(log, " failed route=bad name=C.TXT size=3000 attempt=1/2 message=\"" +
                                 std::string(kTakenMessage) + "\"")
                  .size(),
              1u)
        << log;
    EXPECT_EQ(LinesWith(log, " failed route=bad name=C.TXT size=3000 attempt=2/2 ").size(), 1u);
    EXPECT_EQ(LinesWith(log, " quarantined route=bad name=C.TXT size=3000 to=" + failed +
                                 " reason=" + failed + "C.TXT.reason.txt")
                  .size(),
              1u)
        << log;

    // The other route goes on meanwhile.
    WriteFile(ok + "d.txt", "fine");
    ASSERT_GE(UntilLogged(" moved route=ok name=D.TXT ", 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(ReadText(okOut + "D.TXT"), "fine");
    ASSERT_GE(Stop(), 0);
    // Quarantine settles a file, so the run ends with 0. Compare the test with failed = none,
    // where the file is left failing and the code is 1.
    EXPECT_EQ(carry.ExitCode(), 0u) << "a quarantined file is dealt with";
}

TEST_F(CarryWatch, AFileThatFailsOnceAndThenSucceedsIsNotQuarantined) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    // Three attempts leave room for the blocked name to be cleared: with polls 1.5 seconds apart,
    // the second try comes about 1.5 seconds after the first and the third about 3 seconds after
    // it.
    WriteRoutes(RouteSection("r", in, out, "move = yes\nattempts = 3"));
    WriteFile(out + "D.TXT", "in the way");
    // A longer pause between polls leaves the test time to clear the way.
    ASSERT_TRUE(Start({}, "1.5")) << Output();
    WriteFile(in + "d.txt", "arrived");
    // The way is cleared only after a failure is on record. Deleting the file sooner could let the
    // first attempt succeed, and no recovery would be tested.
    ASSERT_GE(SecondsUntil([&] { return !LinesWith(Log(), " failed route=r name=D.TXT").empty(); },
                           3 + kSlack),
              0)
        << Log();
    carry::platform::DeletePath(out + "D.TXT");
    // The wait is for the content, not for the file to exist: D.TXT was there from the start with
    // other text, so its existence alone would prove nothing.
    ASSERT_GE(SecondsUntil([&] { return ReadText(out + "D.TXT") == "arrived"; }, 3 + kSlack), 0)
        << Log();
    EXPECT_FALSE(Quarantined(Log())) << Log();
    EXPECT_FALSE(Exists(in + "failed\\D.TXT"));
    // The stop file is noticed at the pace of the polls, so the limit is built from this run's 1.5
    // seconds in place of the usual interval.
    ASSERT_GE(Stop(1.5 + kSlack), 0);
    EXPECT_EQ(carry.ExitCode(), 0u) << "the failure was made good in the same run";
}

TEST_F(CarryWatch, WithoutAFailedDirectoryAFailingFileStaysAndTheExitCodeSaysSo) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    // One attempt is allowed and there is nowhere to put the file, so the limit is reached at the
    // first failure and the file can only stay where it is.
    WriteRoutes(RouteSection("r", in, out, "move = yes\nattempts = 1\nfailed = none"));
    WriteFile(out + "E.TXT", "in the way");
    WriteFile(in + "e.txt", "stays");
    ASSERT_TRUE(Start()) << Output();
    // Three failed lines with attempts = 1 show that the file is still retried after its limit, as
    // the warning checked below says.
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " failed route=r name=E.TXT").size() >= 3; },
                           3 * kInterval + 2 * kSlack),
              0)
        << Log();
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 1u);
    EXPECT_EQ(ReadText(in + "e.txt"), "stays");
    const std::string log = Log();
    // Although the file failed at least three times, the warning is written once; size=5 is the
    // length of "stays".
    EXPECT_EQ(LinesWith(log, " warning route=r name=E.TXT size=5 reason=\"no failed directory: "
                             "the file stays and is retried\"")
                  .size(),
              1u)
        << log;
    EXPECT_FALSE(Quarantined(log)) << log;
    // A file still failing at the stop is named with its last message both on the console and in
    // the log. The two wordings differ, "still failing:" here and "still-failing" there, so each
    // is matched on its own.
    EXPECT_EQ(LinesWith(Output(), "still failing: route=r name=E.TXT message=\"" +
                                      std::string(kTakenMessage) + "\"")
                  .size(),
              1u)
        << Output();
    EXPECT_EQ(LinesWith(log, " still-failing route=r name=E.TXT message=\"" +
                                 std::string(kTakenMessage) + "\"")
                  .size(),
              1u)
        << log;
}

TEST_F(CarryWatch, ACyrillicNameIsDeliveredAndLoggedInUtf8) {
    if (!RussianLocale()) GTEST_SKIP() << "needs the Russian locale (code page 1251)";
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes"));
    ASSERT_TRUE(Start()) << Output();
    // A hex escape takes in every hex digit after it, so a name with a letter from a to f directly
    // behind an escape would have to be split into two literals. Here the dot ends the last one.
    WriteFile(in + "\xEE\xF2\xF7\xB8\xF2.txt", "report");  // отчёт.txt in code page 1251
    // Upper-casing has to follow the code page: EE, F2 and F7 each drop by 0x20 to CE, D2 and D7,
    // but B8 drops by only 0x10 to A8. Simple arithmetic on the bytes would get that letter wrong.
    const std::string upper = "\xCE\xD2\xD7\xA8\xD2.TXT";    // ОТЧЁТ.TXT, as the library names it
    // The same five letters in UTF-8, two bytes each: the directory holds the code page name while
    // the log holds this one. size=6 is the length of "report".
    const std::string moved = " moved route=r name=\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2.TXT size=6 ";
    ASSERT_GE(UntilLogged(moved, 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(ReadText(out + upper), "report");
    ASSERT_GE(Stop(), 0);
    const std::string log = Log();
    EXPECT_EQ(LinesWith(log, moved).size(), 1u) << log;
    EXPECT_TRUE(LinesWith(log, " unnamable ").empty()) << "code page 1251 holds the name: " << log;
}

// Names the library cannot take: one outside the code page, one longer than a record holds.
TEST_F(CarryWatch, ANameTheLibraryCannotTakeIsReportedOnceAndLeftInPlace) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    // These bytes are UTF-8, so the file is made, checked and removed through the helpers that
    // take UTF-8 names; WriteFile and Exists would read them in the code page.
    const std::string name = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
    // 37 characters, seven more than the 30 a record has room for.
    const std::string longName = "a-name-longer-than-a-record-holds.txt";
    ASSERT_TRUE(carry::host::WriteFileNamedInUtf8(in, name, "report"));
    WriteFile(in + longName, "long");
    WriteFile(in + "plain.txt", "plain");
    WriteRoutes(RouteSection("r", in, out, "move = yes"));
    ASSERT_TRUE(Start()) << Output();
    // plain.txt lies in the same directory as the two bad names. Its delivery shows that they do
    // not stop the route from taking the rest.
    ASSERT_GE(UntilLogged(" moved route=r name=PLAIN.TXT ", 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(ReadText(out + "PLAIN.TXT"), "plain");
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));  // more polls, no more reports
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);

    EXPECT_TRUE(carry::host::FileNamedInUtf8Exists(in, name));
    const std::string log = Log();
    // This counts appearances in the whole log, not matching lines, so the name turning up in any
    // other event would fail the test as well.
    EXPECT_EQ(Occurrences(log, name), 1u) << log;
    EXPECT_EQ(LinesWith(log, " unnamable route=r name=" + name +
                                 " reason=\"cannot be named in the ANSI code page; left where it is\"")
                  .size(),
              1u)
        << log;
    // The name is logged in full and in its own case, not cut to 30 characters, so that whoever
    // reads the log can find the file.
    EXPECT_EQ(LinesWith(log, " unnamable route=r name=" + longName +
                                 " reason=\"longer than the 30 characters of a record; left where "
                                 "it is\"")
                  .size(),
              1u)
        << log;
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << "the cut name is no failure: " << log;
    EXPECT_EQ(ReadText(in + longName), "long");
    const std::string output = Output();
    // The console puts the reason before the name and uses a comma where the log has a semicolon,
    // so the strings cannot be shared between the two checks.
    EXPECT_EQ(LinesWith(output, "cannot be named in the ANSI code page, left where it is: route=r name=" +
                                    name)
                  .size(),
              1u)
        << output;
    EXPECT_EQ(LinesWith(output, "longer than the 30 characters of a record, left where it is: "
                                "route=r name=" + longName)
                  .size(),
              1u)
        << output;
    carry::host::RemoveFileNamedInUtf8(in, name);
}

TEST_F(CarryWatch, AMissingIncomingDirectoryIsReportedAndRetried) {
    // This only builds the path; unlike MakeSubdir it creates nothing. The final backslash is
    // written out because file names are appended to it.
    const std::string in = scratch / "later\\", out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes"));
    ASSERT_TRUE(Start()) << Output();
    // The directory is made only after its absence has been logged. Made earlier, it might already
    // be there at the first poll and nothing would be missing.
    ASSERT_GE(SecondsUntil([&] { return !LinesWith(Log(), " missing route=r incoming=").empty(); },
                           kInterval + kSlack),
              0)
        << Log();
    scratch.MakeSubdir("later");
    WriteFile(in + "f.txt", "late");
    ASSERT_GE(UntilLogged(" moved route=r name=F.TXT ", 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(ReadText(out + "F.TXT"), "late");
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
    const std::string log = Log();
    // The log records the changes of state and not each poll: one line when the directory is found
    // missing, one when it turns up.
    EXPECT_EQ(LinesWith(log, " missing route=r ").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, " found route=r incoming=" + in).size(), 1u) << log;
}

TEST_F(CarryWatch, AStopFileLeftFromAnEarlierRunIsRemovedAndQuietKeepsEventsOffTheConsole) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes"));
    // The file exists before carry starts, so it cannot be a request to this run. Were it obeyed,
    // carry would stop before g.txt arrives.
    WriteFile(stopFile, "");
    ASSERT_TRUE(Start("--quiet")) << Output();
    // The old file must be gone before the test goes on, as Stop uses the same path and the two
    // requests could not be told apart.
    ASSERT_GE(SecondsUntil([&] { return !Exists(stopFile); }, kInterval + kSlack), 0) << Log();
    WriteFile(in + "g.txt", "after the old stop file");
    ASSERT_GE(UntilLogged(" moved route=r name=G.TXT ", 2 * kInterval + kSlack), 0) << Log();
    EXPECT_EQ(ReadText(out + "G.TXT"), "after the old stop file");
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
    EXPECT_EQ(LinesWith(Log(), " warning stop-file=" + stopFile +
                                   " reason=\"left from an earlier run; removed\"")
                  .size(),
              1u)
        << Log();
    EXPECT_EQ(LinesWith(Log(), " moved route=r name=G.TXT ").size(), 1u) << Log();
    const std::string output = Output();
    // --quiet silences the events on the console only: the move is in the log, checked above, and
    // the closing line is still printed.
    EXPECT_TRUE(LinesWith(output, " moved ").empty()) << output;
    EXPECT_EQ(LinesWith(output, "watch stopped (stop-file) after ").size(), 1u) << output;
}

TEST_F(CarryWatch, AStopFileStillHeldByItsWriterIsRemovedOnceItIsLetGo) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes"));
    ASSERT_TRUE(Start()) << Output();
    {
        // The stop file appears while its writer still has it open with no sharing, as
        // a program that has not closed it yet: carry sees it but cannot delete it.
        namespace platform = carry::platform;
        // The file stays open until the end of this block, so the block's closing brace is the
        // moment the writer lets go. Moving the checks below into the block would make them wait
        // for something that cannot happen.
        platform::File writer =
            platform::File::Open(stopFile, platform::Access::Write, platform::ShareNone,
                                 platform::Disposition::CreateAlways);
        ASSERT_TRUE(writer.IsOpen());
        // A little more than one interval, so that at least one poll falls within the hold.
        SleepMs(static_cast<uint32_t>((kInterval + 0.2) * 1000));
        EXPECT_FALSE(carry.Wait(0)) << "carry stopped before it could remove its stop file";
    }
    ASSERT_GE(SecondsUntil([&] { return carry.Wait(0); }, 1.5 + kSlack), 0)
        << "carry did not stop on its stop file";
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();
    EXPECT_FALSE(Exists(stopFile)) << "the stop file is used up once its writer lets go";
    // Having to wait for the stop file is ordinary and leaves no warning, unlike a stop file left
    // from an earlier run.
    EXPECT_TRUE(LinesWith(Log(), " warning ").empty()) << Log();
}

// A 1 GB move on one route while small files arrive on another: they are delivered while
// it runs; then the large file's route is removed from the routes file while its file is
// still in hand, and it finishes that file before it stops.
TEST_F(CarryWatch, ALargeMoveOnOneRouteHoldsUpNoOtherRoute) {
    const std::string bigIn = scratch.MakeSubdir("bigin"), bigOut = scratch.MakeSubdir("bigout");
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    // Files are taken as soon as they are listed: the claim is about polls.
    const std::string smallRoute = RouteSection("small", in, out, "move = yes\nsettle = 0");
    WriteRoutes(RouteSection("big", bigIn, bigOut, "move = yes\nsettle = 0") + smallRoute);
    ASSERT_TRUE(Start()) << Output();

    // Sparse, so it is made at once; the transfer reads and writes all of it.
    constexpr uint64_t kBig = uint64_t{1} << 30;
    WriteFile(bigIn + "huge.dat", "");
    ASSERT_TRUE(carry::host::SetFileLength(bigIn + "huge.dat", kBig));
    // The copy is written under a temporary name in the destination's own folder.
    const std::string temporary = bigOut + ".carrylib-tmp\\";
    ASSERT_GE(SecondsUntil([&] { return !carry::test::FileNames(temporary).empty(); },
                           2 * kInterval + kSlack),
              0)
        << Log();

    const std::string bigMoved = " moved route=big name=HUGE.DAT size=1073741824 ";
    for (const char* name : {"s1.txt", "s2.txt", "s3.txt"}) WriteFile(in + name, name);
    const double delivered = SecondsUntil(
        [&] { return LinesWith(Log(), " moved route=small name=S").size() == 3; },
        2 * kInterval + kSlack);
    ASSERT_GE(delivered, 0) << Log();
    EXPECT_TRUE(LinesWith(Log(), bigMoved).empty())
        << "the large file was no longer in hand when the small ones arrived: " << Log();
    EXPECT_EQ(ReadText(out + "S2.TXT"), "s2.txt");

    WriteRoutes(smallRoute);
    ASSERT_GE(UntilLogged(" retired route=big reason=removed", 120), 0) << Log();
    const std::string log = Log();
    EXPECT_EQ(LinesWith(log, " reloaded routes=1 added=0 removed=1 changed=0").size(), 1u) << log;
    const size_t moved = log.find(bigMoved);
    ASSERT_NE(moved, std::string::npos) << "the removed route's file in hand was not finished: "
                                        << log;
    EXPECT_LT(moved, log.find(" retired route=big "));
    uint64_t size = 0;
    EXPECT_TRUE(carry::host::RealFileSize(bigOut + "HUGE.DAT", size));
    EXPECT_EQ(size, kBig);
    EXPECT_FALSE(Exists(bigIn + "huge.dat"));

    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();
    EXPECT_EQ(LinesWith(Log(), " stop reason=stop-file moved=4 ").size(), 1u) << Log();
}

// Routes added, changed and removed by editing the routes file, and a faulty edit that
// keeps the routes in use.
TEST_F(CarryWatch, AnEditedRoutesFileIsTakenUpBetweenPolls) {
    const std::string inA = scratch.MakeSubdir("ina"), outA = scratch.MakeSubdir("outa");
    const std::string outA2 = scratch.MakeSubdir("outa2");
    const std::string inB = scratch.MakeSubdir("inb"), outB = scratch.MakeSubdir("outb");
    const std::string inC = scratch.MakeSubdir("inc"), outC = scratch.MakeSubdir("outc");
    const std::string taken = "move = yes\nsettle = 0";  // files taken as soon as listed
    WriteRoutes(RouteSection("a", inA, outA, taken) + RouteSection("b", inB, outB, taken));
    ASSERT_TRUE(Start()) << Output();

    // Against the first file, a has a new destination, b is gone and c is new, which gives
    // routes=2 added=1 removed=1 changed=1.
    WriteRoutes(RouteSection("a", inA, outA2, taken) + RouteSection("c", inC, outC, taken));
    const double reload = 3 * kInterval + kSlack;  // the edit reads the same at two looks first
    ASSERT_GE(UntilLogged(" reloaded routes=2 added=1 removed=1 changed=1", reload), 0) << Log();
    // Files are dropped only once the old routes have retired; otherwise the old a could still
    // take a.txt to outA. Route a is announced twice, at the start and after its change, and c
    // once.
    ASSERT_GE(SecondsUntil(
                  [&] {
                      const std::string log = Log();
                      return log.find(" retired route=a reason=changed") != std::string::npos &&
                             log.find(" retired route=b reason=removed") != std::string::npos &&
                             LinesWith(log, " route route=a ").size() == 2 &&
                             LinesWith(log, " route route=c ").size() == 1;
                  },
                  kInterval + kSlack),
              0)
        << Log();
    WriteFile(inA + "a.txt", "to the new destination");
    WriteFile(inB + "b.txt", "no route takes it");
    WriteFile(inC + "c.txt", "a new route");
    ASSERT_GE(SecondsUntil(
                  [&] {
                      return !LinesWith(Log(), " moved route=a name=A.TXT ").empty() &&
                             !LinesWith(Log(), " moved route=c name=C.TXT ").empty();
                  },
                  2 * kInterval + kSlack),
              0)
        << Log();
    EXPECT_EQ(ReadText(outA2 + "A.TXT"), "to the new destination");
    EXPECT_FALSE(Exists(outA + "A.TXT"));
    EXPECT_EQ(ReadText(outC + "C.TXT"), "a new route");

    // A faulty edit is logged with its line once; the routes in use go on.
    WriteRoutes(RouteSection("a", inA, outA2, "move = yes\nbatch = 0"));
    ASSERT_GE(UntilLogged(" reload-failed error=\"" + routesFile +
                              ":5: batch takes a number from 1 to 65535\" note=\"the routes in use "
                              "are kept\"",
                          reload),
              0)
        << Log();
    WriteFile(inC + "c2.txt", "still watched");
    ASSERT_GE(UntilLogged(" moved route=c name=C2.TXT ", 2 * kInterval + kSlack), 0) << Log();
    // The faulty file is still in place during these polls, so the single reload-failed line shows
    // that the same text is not reported again.
    SleepMs(static_cast<uint32_t>(2 * kInterval * 1000));
    EXPECT_EQ(LinesWith(Log(), " reload-failed ").size(), 1u) << Log();
    EXPECT_EQ(ReadText(inB + "b.txt"), "no route takes it");
    EXPECT_EQ(LinesWith(Log(), " reloaded ").size(), 1u) << Log();

    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u) << Output();
    // a.txt, c.txt and c2.txt were moved; b.txt belonged to no route by the time it arrived.
    EXPECT_EQ(LinesWith(Log(), " stop reason=stop-file moved=3 ").size(), 1u) << Log();
}

// A routes file rewritten in place by a writer that pauses halfway for longer than a poll
// interval: the first half reads the same at two looks, and parses as a route changed.
// It is taken up once, whole, when its last write is two intervals old. The looks follow
// the status file, which is rewritten just before each: the first half is written between
// two looks, so that the next two both read it, and the second a quarter interval after the
// second of them, three quarters before the first half would be two intervals old. The
// interval is two seconds, so that a test program slowed by a loaded machine still writes
// in time.
TEST_F(CarryWatch, ARoutesFileWrittenInTwoHalvesWithAPauseIsTakenUpWhole) {
    const std::string inA = scratch.MakeSubdir("ina"), outA = scratch.MakeSubdir("outa");
    const std::string inB = scratch.MakeSubdir("inb"), outB = scratch.MakeSubdir("outb");
    const std::string outB2 = scratch.MakeSubdir("outb2");
    const std::string status = scratch / "status.prom";
    const std::string a = RouteSection("a", inA, outA, "settle = 0");
    WriteRoutes(a + RouteSection("b", inB, outB, "settle = 0"));
    ASSERT_TRUE(Start("--status " + Quoted(status), "2")) << Output();

    // The moment of the next rewrite of the status file, in monotonic seconds.
    uint64_t lastWrite = 0;
    auto nextLook = [&] {
        const double waited = SecondsUntil(
            [&] {
                uint64_t now = 0;
                return carry::host::FileLastWrite(status, now) && now != lastWrite &&
                       (lastWrite = now) != 0;
            },
            kSlack);
        return waited < 0 ? -1.0 : MonotonicSeconds();
    };
    ASSERT_GE(nextLook(), 0) << "no status file";
    const double first = nextLook(), second = nextLook();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const double period = second - first;  // the poll interval as the watch keeps it

    const std::string firstHalf = a + "[b]\nincoming = " + inB + "\ndestination = " + outB2 + "\n";
    const std::string secondHalf = "settle = 0\nattempts = 5\n";
    {
        using namespace carry::platform;
        SleepMs(static_cast<uint32_t>(0.75 * period * 1000));
        File file = File::Open(routesFile, Access::Write, ShareRead | ShareWrite | ShareDelete,
                               Disposition::CreateAlways);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write(firstHalf.data(), static_cast<uint32_t>(firstHalf.size())));
        ASSERT_GE(nextLook(), 0);
        ASSERT_GE(nextLook(), 0);
        SleepMs(static_cast<uint32_t>(0.25 * period * 1000));
        ASSERT_TRUE(file.Write(secondHalf.data(), static_cast<uint32_t>(secondHalf.size())));
        ASSERT_TRUE(file.Close());
    }
    ASSERT_GE(SecondsUntil([&] { return LinesWith(Log(), " route route=b ").size() == 2; },
                           4 * period + kSlack),
              0)
        << Log();
    SleepMs(static_cast<uint32_t>(3 * period * 1000));  // time for a second reload
    const std::string log = Log();
    EXPECT_EQ(LinesWith(log, " reloaded ").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, " reloaded routes=2 added=0 removed=0 changed=1").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, " retired route=b ").size(), 1u) << log;
    EXPECT_TRUE(LinesWith(log, " reload-failed ").empty()) << log;
    EXPECT_TRUE(LinesWith(log, " retired route=a ").empty()) << log;
    const std::vector<std::string> started = LinesWith(log, " route route=b ");
    ASSERT_EQ(started.size(), 2u);
    EXPECT_NE(started[1].find(" attempts=5 "), std::string::npos) << started[1];

    WriteFile(inB + "b.txt", "whole routes");
    ASSERT_GE(UntilLogged(" copied route=b name=B.TXT ", 2 * period + kSlack), 0) << Log();
    EXPECT_EQ(ReadText(outB2 + "B.TXT"), "whole routes");
    ASSERT_GE(Stop(period + kSlack), 0);
}

// A watch whose log is kept to 2 KB: every event of 40 deliveries is in the log or one of
// its old files, once and whole, and no file passes the size.
TEST_F(CarryWatch, ALogKeptToASizeRotatesAndKeepsEveryLine) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nsettle = 0"));
    ASSERT_TRUE(Start("--log-size 2KB --log-keep 50")) << Output();
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) WriteFile(in + "f" + std::to_string(i) + ".txt", "x");
    auto all = [&] {
        std::string text;
        for (int n = 50; n >= 1; --n) text += ReadText(logFile + "." + std::to_string(n));
        return text + Log();
    };
    // Waited for in the destination, not in the logs: a reader holding a log file open
    // would keep it from being renamed, and it would then grow past its size, as it must.
    ASSERT_GE(SecondsUntil([&] { return FileNames(out).size() >= kFiles; }, 2 * kInterval + kSlack),
              0)
        << all();
    ASSERT_GE(Stop(), 0);
    const std::string text = all();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(LinesWith(text, " moved route=r name=F" + std::to_string(i) + ".TXT size=1 ").size(), 1u)
            << i;
    EXPECT_EQ(LinesWith(text, " start routes=1 ").size(), 1u);
    EXPECT_EQ(LinesWith(text, " stop reason=stop-file moved=40 ").size(), 1u) << text;
    EXPECT_TRUE(Exists(logFile + ".2")) << "some 4 KB of lines in 2 KB files";
    for (int n = 0; n <= 50; ++n) {
        const std::string file = n == 0 ? logFile : logFile + "." + std::to_string(n);
        if (!Exists(file)) continue;
        const std::string part = ReadText(file);
        EXPECT_LE(part.size(), 2048u) << file;
        EXPECT_EQ(part.substr(part.size() - 2), "\r\n") << file << " ends inside a line";
    }
}

namespace {

struct BadStart {
    std::string routes;   // the routes file's text; empty: none is given
    std::string options;  // the rest of the command line
    std::string message;  // what the output must hold
};

}  // namespace

// Each start is refused and the process ends by itself, so no stop file is needed, and the test
// makes its own scratch directory without the fixture. Code 2 keeps a refused start apart from
// code 1, a run that ended with files still failing.
TEST(CarryWatchStart, ABadRoutesFileOrOptionEndsWithCodeTwoAndNamesIt) {
    ScratchDir scratch;
    const std::string routes = scratch / "routes.ini";
    const std::vector<BadStart> cases = {
        {"[r]\nincoming = C:\\in\nbatch = 0\ndestination = C:\\out\n", "",
         routes + ":3: batch takes a number from 1 to 65535"},
        {"[r]\nincoming = C:\\in\ndestination = C:\\out\n\n[r]\n", "",
         routes + ":5: route [r] is already defined on line 1"},
        {"[r]\nincoming = C:\\in\ndestination = C:\\out\n", "--interval 0",
         "--interval takes seconds from 0.1 to 3600"},
        {"", "--attempts 1001 C:\\in C:\\out", "--attempts takes a number from 1 to 1000"},
        {"", "--routes " + Quoted(scratch / "none.ini"),
         "cannot read the routes file " + scratch / "none.ini"},
    };
    for (const BadStart& c : cases) {
        std::string cmd = Quoted(CarryExe());
        cmd.append(" watch ").append(c.options);
        // Each text overwrites the one before in the same file. A case without text passes no
        // --routes here, so what an earlier case left behind does not affect it.
        if (!c.routes.empty()) {
            WriteFile(routes, c.routes);
            cmd.append(" --routes ").append(Quoted(routes));
        }
        const std::string output = scratch / "output.txt";
        ChildProcess carry;
        ASSERT_TRUE(carry.Start(cmd, output));
        // A start that was wrongly accepted would go on watching, so the wait is limited and the
        // command is printed to show which case it was.
        ASSERT_TRUE(carry.Wait(60000)) << cmd;
        EXPECT_EQ(carry.ExitCode(), 2u) << cmd;
        EXPECT_NE(ReadText(output).find(c.message), std::string::npos) << ReadText(output);
    }
}

// Files are taken as they arrive: the directory's change wakes the route, which takes
// each file once it has settled, long before the next poll of a long interval would.
TEST_F(CarryWatch, FilesAreTakenAsTheyArriveOnceTheySettle) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteRoutes(RouteSection("r", in, out, "move = yes"));  // the default settle, 1 s
    constexpr double kSettle = 1.0, kLongInterval = 30.0;
    // Room for a loaded machine, well short of the interval.
    constexpr double kMargin = 5.0;
    ASSERT_TRUE(Start({}, "30")) << Output();
    SleepMs(1000);  // the first poll has been and gone
    for (int i = 0; i < 4; ++i) {
        const std::string digit(1, static_cast<char>('0' + i));
        const std::string name = "f" + digit + ".dat", upper = "F" + digit + ".DAT";
        const std::vector<uint8_t> bytes = RandomBytes(2000 + i, 40 + i);
        const double written = MonotonicSeconds();
        WriteFile(in + name, bytes);
        const double waited = UntilLogged(" moved route=r name=" + upper + " ", kLongInterval - 1);
        ASSERT_GE(waited, 0) << "not taken before the next poll\n" << Log();
        const double delivered = MonotonicSeconds() - written;
        EXPECT_LE(delivered, kSettle + kMargin) << name;
        EXPECT_GE(delivered, kSettle * 0.9) << name << " taken before it settled";
        EXPECT_EQ(ReadAll(out + upper), bytes) << name;
    }
    ASSERT_GE(Stop(), 0);
    EXPECT_EQ(carry.ExitCode(), 0u);
}

TEST_F(CarryWatch, ALibraryFolderThatIsAFileIsAnOutageOfItsDestinationAndANameOfItIsReportedOnce) {
    // The destination's library folder is a file: every copy fails there, and the probe
    // looks where the library writes, so the route pauses and nothing is quarantined.
    // A file named as the library's folder in the incoming directory (taken by an empty
    // exclude list) is reported once and left where it is.
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    WriteFile(out + ".carrylib-tmp", "in the way");
    WriteFile(in + ".carrylib-tmp", "named like the folder");
    WriteFile(in + "a.txt", "a");
    WriteRoutes(RouteSection("r", in, out, "move = yes\nexclude =\nattempts = 1"));
    ASSERT_TRUE(Start()) << Output();
    ASSERT_GE(UntilLogged(" paused route=r destination=" + out, kInterval + kSlack), 0) << Log();
    SleepMs(static_cast<uint32_t>(3 * kInterval * 1000));  // more polls: still paused, once
    RemoveTree(out);
    scratch.MakeSubdir("out");
    ASSERT_GE(UntilLogged(" moved route=r name=A.TXT ", 4 * kInterval + kSlack), 0) << Log();
    ASSERT_GE(Stop(), 0);
    const std::string log = Log();
    EXPECT_EQ(LinesWith(log, " paused route=r destination=" + out +
                                 " reason=\"a file holds the name of the library's folder " + out +
                                 ".carrylib-tmp; probed at each poll\"")
                  .size(),
              1u)
        << log;
    EXPECT_EQ(LinesWith(log, " resumed route=r ").size(), 1u) << log;
    EXPECT_TRUE(LinesWith(log, " quarantined ").empty()) << log;
    EXPECT_TRUE(LinesWith(log, " failed ").empty()) << log;
    EXPECT_EQ(LinesWith(log, " unnamable route=r name=.carrylib-tmp reason=\"bears the name of the "
                             "library's own folder").size(),
              1u)
        << log;
    EXPECT_EQ(ReadText(in + ".carrylib-tmp"), "named like the folder");
    EXPECT_EQ(ReadText(out + "A.TXT"), "a");
}
