// Log lines, the log that keeps what it cannot write and rotates by size, the
// failures-in-a-row bookkeeping behind quarantine, and the reason text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "carry/route/attempts.h"
#include "carry/report/event_line.h"
#include "carry/report/event_log.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "support/scratch.h"

using carryhost::AttemptBook;
using carryhost::EventLine;
using carryhost::FailureRecord;
using carryhost::QuotedValue;
using carryhost::ReasonText;

namespace {

// "t1", "t2", ...: the time of the nth attempt.
std::string Time(int n) { return std::string("t").append(std::to_string(n)); }

}  // namespace

TEST(EventLine, ValuesAreQuotedOnlyWhereAReaderNeedsIt) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"A.TXT", "A.TXT"},
        {"Z:\\data\\in\\", "Z:\\data\\in\\"},
        {"\xE6\x8A\xA5\xE5\x91\x8A.txt", "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
        {"", "\"\""},
        {"Z:\\my data\\", "\"Z:\\my data\\\""},
        {"a\tb", "\"a\tb\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedValue(c.value), c.written) << c.value;
    // Fields keep the order they are given in, and each value is quoted on its own: only the
    // message holds a space.
    EXPECT_EQ(EventLine("2026-12-23 17:40:05", "failed",
                        {{"route", "in1"}, {"name", "A.TXT"}, {"message", "no room"}}),
              "2026-12-23 17:40:05 failed route=in1 name=A.TXT message=\"no room\"");
}

TEST(AttemptBook, OnlyFailuresInARowCount) {
    // Three failures in a row make a file due.
    AttemptBook book(3);
    book.Failed("A.TXT", "t1", "m1");
    book.Failed("A.TXT", "t2", "m2");
    EXPECT_FALSE(book.Due("A.TXT"));
    book.Forget("A.TXT");  // it succeeded
    EXPECT_EQ(book.Find("A.TXT"), nullptr);
    book.Failed("A.TXT", "t3", "m3");
    book.Failed("A.TXT", "t4", "m4");
    EXPECT_FALSE(book.Due("A.TXT")) << "a success in between starts the count again";
    // Third failure since Forget, the fifth overall: the count is 3 and t1 and t2 are gone with
    // the old record.
    const carryhost::FailureRecord& r = book.Failed("A.TXT", "t5", "m5");
    EXPECT_TRUE(book.Due("A.TXT"));
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(r.times, (std::vector<std::string>{"t3", "t4", "t5"}));
    EXPECT_EQ(r.message, "m5");
    // A name without a record is simply not due.
    EXPECT_FALSE(book.Due("B.TXT"));
}

TEST(AttemptBook, WarnsOncePerFileAndForgetsFilesThatAreGone) {
    AttemptBook book(1);
    EXPECT_FALSE(book.FirstWarning("A.TXT")) << "no warning for a file that never failed";
    book.Failed("A.TXT", "t1", "m");
    book.Failed("B.TXT", "t1", "m");
    EXPECT_TRUE(book.FirstWarning("A.TXT"));
    EXPECT_FALSE(book.FirstWarning("A.TXT"));
    // Works as an intersection: A.TXT loses its record, B.TXT keeps its own, and C.TXT, which
    // never failed, gets none.
    book.KeepOnly({"B.TXT", "C.TXT"});
    EXPECT_EQ(book.Failing(), std::vector<std::string>{"B.TXT"});
}

// A file that can never be delivered is retried at every poll for as long as the host runs
// (no failed directory, or a quarantine that keeps failing): a day at a 2 s interval.
TEST(AttemptBook, AFileRetriedForeverKeepsOnlyItsLastAttemptTimes) {
    // The 3 is both the count at which a file is due and the number of attempt times kept.
    AttemptBook book(3);
    // 86400 seconds at one poll every 2 seconds: 43200 attempts.
    const int day = 24 * 60 * 60 / 2;
    for (int i = 1; i <= day; ++i) book.Failed("A.TXT", Time(i), "m");
    const FailureRecord* r = book.Find("A.TXT");
    ASSERT_NE(r, nullptr);
    // The count runs on past the limit while the times stay at three, so memory per file is
    // bounded and the total is still known.
    EXPECT_EQ(r->count, static_cast<uint32_t>(day));
    EXPECT_EQ(r->times, (std::vector<std::string>{"t43198", "t43199", "t43200"}));
    EXPECT_TRUE(book.Due("A.TXT"));
}

TEST(AttemptBook, TheReasonTextCountsTheAttemptsWhoseTimesWereDropped) {
    const std::string head =
        "carry could not deliver A.TXT (route r, incoming Z:\\in\\) and moved it here.\r\n"
        "Last message: no room\r\n";
    // With a limit of 2, up to two failures list every time. From the third on, older times are
    // dropped and the heading gives the total: 7 failures keep t6 and t7.
    const struct {
        int failures;
        const char* attempts;  // the text after the last message
    } cases[] = {
        {1, "Attempts:\r\n  t1\r\n"},
        {2, "Attempts:\r\n  t1\r\n  t2\r\n"},
        {3, "Attempts: 3 in a row, the last 2 of them at:\r\n  t2\r\n  t3\r\n"},
        {7, "Attempts: 7 in a row, the last 2 of them at:\r\n  t6\r\n  t7\r\n"},
    };
    for (const auto& c : cases) {
        // A new book for each case, so that counts do not add up across cases.
        AttemptBook book(2);
        for (int i = 1; i <= c.failures; ++i) book.Failed("A.TXT", Time(i), "no room");
        EXPECT_EQ(ReasonText("r", "Z:\\in\\", "A.TXT", *book.Find("A.TXT")), head + c.attempts)
            << c.failures << " failures";
    }
}

namespace {

// Splits the log at CRLF and drops the first 20 characters of each line: a 19-character timestamp
// such as 2026-12-23 17:40:05 and the space after it. Every line must be at least that long. A
// last line without its CRLF is left out.
std::vector<std::string> EventsOf(const std::string& path) {
    const std::vector<uint8_t> bytes = carry::test::ReadAll(path);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> events;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        events.push_back(text.substr(start + 20, end - start - 20));  // after the timestamp
        start = end + 2;
    }
    return events;
}

}  // namespace

TEST(EventLog, LinesThatCannotBeAppendedAreKeptAndWrittenInOrderWithWhatWasLost) {
    carry::test::ScratchDir dir;
    // Where read-only is not enforced, the appends meant to fail would succeed and nothing would
    // be kept.
    if (!carry::test::ReadOnlyEnforced(dir)) GTEST_SKIP() << "read-only files are not enforced (root)";
    const std::string path = dir / "watch.log";
    {
        carryhost::EventLog log(path, true, 3);
        ASSERT_TRUE(log.Usable());
        log.Write("one", {});
        // This blocks the next append only if the log opens the file anew for it: a handle already
        // open for writing keeps its access.
        ASSERT_TRUE(carry::platform::SetReadOnly(path, true));
        log.Write("two", {});
        log.Write("three", {{"k", "v"}});
        log.Retry();  // still read-only: kept
        EXPECT_EQ(EventsOf(path), std::vector<std::string>{"one"});
        ASSERT_TRUE(carry::platform::SetReadOnly(path, false));
        // Retry writes the kept lines without a new event. Two were waiting, within the bound of
        // 3, so no lost-lines warning appears.
        log.Retry();
        EXPECT_EQ(EventsOf(path), (std::vector<std::string>{"one", "two", "three k=v"}));

        // Past the bound of 3 the oldest kept lines give way, and the log says how many.
        ASSERT_TRUE(carry::platform::SetReadOnly(path, true));
        // Five lines against a bound of 3: a and b give way, c, d and e stay.
        for (const char* e : {"a", "b", "c", "d", "e"}) log.Write(e, {});
        ASSERT_TRUE(carry::platform::SetReadOnly(path, false));
        // Write brings out the kept lines before its own, so no Retry is needed, and f pushes out
        // none of them: the loss stays at 2.
        log.Write("f", {});
    }
    const std::vector<std::string> events = EventsOf(path);
    // One, two, three, the warning, then c, d, e and f. It must stop here on a shorter log, since
    // the lines below index into it.
    ASSERT_EQ(events.size(), 8u);
    // The warning stands where the lost lines would have been, ahead of the oldest one that
    // survived.
    EXPECT_EQ(events[3], "warning lost-lines=2 reason=\"the log file could not be written and more "
                         "lines came than carry keeps\"");
    EXPECT_EQ(std::vector<std::string>(events.begin() + 4, events.end()),
              (std::vector<std::string>{"c", "d", "e", "f"}));
}

namespace {

// The log file and its old files, oldest first: FILE.keep ... FILE.1, FILE.
std::vector<std::string> RotatedFiles(const std::string& path, uint32_t keep) {
    std::vector<std::string> files;
    for (uint32_t n = keep; n >= 1; --n) files.push_back(path + "." + std::to_string(n));
    files.push_back(path);
    return files;
}

// Every line of the files, oldest first; `whole` is false when a file holds a piece of a
// line (a last line without its line end) or one larger than `size`.
std::vector<std::string> LinesOf(const std::vector<std::string>& files, uint64_t size,
                                 bool& whole) {
    std::vector<std::string> lines;
    whole = true;
    for (const std::string& file : files) {
        if (!carry::test::Exists(file)) continue;
        const std::vector<uint8_t> bytes = carry::test::ReadAll(file);
        if (bytes.size() > size) whole = false;
        const std::string text(bytes.begin(), bytes.end());
        if (!text.empty() && text.substr(text.size() - 2) != "\r\n") whole = false;
        for (const std::string& event : EventsOf(file)) lines.push_back(event);
    }
    return lines;
}

}  // namespace

// Four threads write 500 lines each into a log kept to 8 KB: every line is in one of the
// files, whole and once, in the order each thread wrote them, and no file passes the size.
TEST(EventLog, ALogRotatedBySizeLosesAndSplitsNoLine) {
    carry::test::ScratchDir dir;
    const std::string path = dir / "watch.log";
    const carryhost::LogRotation rotation{8192, 40};
    constexpr int kThreads = 4, kLines = 500;
    {
        carryhost::EventLog log(path, true, carryhost::EventLog::kKeptLinesLimit, rotation);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int n = 0; n < kLines; ++n)
                    log.Write("moved", {{"thread", std::to_string(t)}, {"n", std::to_string(n)}});
            });
        for (std::thread& t : threads) t.join();
    }
    bool whole = false;
    const std::vector<std::string> lines = LinesOf(RotatedFiles(path, rotation.keep), rotation.size, whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    int next[kThreads] = {};
    for (const std::string& line : lines) {
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "moved thread=%d n=%d", &t, &n), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(n, next[t]) << line;
        next[t] = n + 1;
    }
    EXPECT_TRUE(carry::test::Exists(path + ".10")) << "it rotated: some 150 KB in 8 KB files";
    EXPECT_FALSE(carry::test::Exists(path + ".40")) << "more old files than the lines fill";
}

// Past the kept number the oldest file goes; a log renamed away from outside is left as it
// is and a new one is begun, which rotates in its turn.
TEST(EventLog, TheOldestRotatedFileGoesAndALogRenamedFromOutsideIsBegunAnew) {
    carry::test::ScratchDir dir;
    const std::string path = dir / "watch.log";
    const carryhost::LogRotation rotation{2048, 2};
    carryhost::EventLog log(path, true, carryhost::EventLog::kKeptLinesLimit, rotation);
    int written = 0;
    auto write = [&](int lines) {
        for (int i = 0; i < lines; ++i) log.Write("line", {{"n", std::to_string(written++)}});
    };
    write(300);  // some 10 KB: five files' worth
    bool whole = false;
    std::vector<std::string> kept = LinesOf(RotatedFiles(path, 5), rotation.size, whole);
    EXPECT_TRUE(whole);
    EXPECT_FALSE(carry::test::Exists(path + ".3"));
    ASSERT_GT(kept.size(), 60u) << "three files of 2 KB";
    // The newest lines, in order, up to the last one written.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], "line n=" + std::to_string(written - kept.size() + i));

    ASSERT_TRUE(carry::platform::MovePath(path, dir / "watch.log.old"));
    write(10);
    const std::vector<std::string> fresh = EventsOf(path);
    ASSERT_EQ(fresh.size(), 10u);
    EXPECT_EQ(fresh.front(), "line n=300");
    EXPECT_EQ(EventsOf(dir / "watch.log.old").back(), "line n=299");
    write(100);
    kept = LinesOf(RotatedFiles(path, 2), rotation.size, whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(kept.back(), "line n=409");
}

// A log that cannot be renamed (a reader holds it without delete sharing) takes the lines
// on, past its size, and says so once; it rotates once it can. No old file is lost for it.
TEST(EventLog, ALogThatCannotBeRenamedGoesOnAndSaysSoOnce) {
    carry::test::ScratchDir dir;
    const std::string path = dir / "watch.log";
    const carryhost::LogRotation rotation{1024, 3};
    carryhost::EventLog log(path, true, carryhost::EventLog::kKeptLinesLimit, rotation);
    log.Write("first", {});
    {
        using namespace carry::platform;
        File reader = File::Open(path, Access::Read, ShareRead | ShareWrite, Disposition::OpenExisting);
        ASSERT_TRUE(reader.IsOpen());
        for (int n = 0; n < 60; ++n) log.Write("line", {{"n", std::to_string(n)}});
    }
    const std::vector<std::string> held = EventsOf(path);
    EXPECT_FALSE(carry::test::Exists(path + ".1"));
    ASSERT_EQ(held.size(), 62u) << "every line, and one warning";
    std::vector<std::string> lines;
    for (const std::string& line : held)
        if (line.rfind("warning log=", 0) != 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 61u) << "one warning";
    for (int n = 0; n < 60; ++n) EXPECT_EQ(lines[n + 1], "line n=" + std::to_string(n));
    log.Write("after", {});
    EXPECT_TRUE(carry::test::Exists(path + ".1"));
    EXPECT_EQ(EventsOf(path), std::vector<std::string>{"after"});

    // An old file held the same way stays whole: FILE is not renamed over it.
    const std::vector<std::string> first = EventsOf(path + ".1");
    {
        using namespace carry::platform;
        File reader = File::Open(path + ".1", Access::Read, ShareRead | ShareWrite,
                                 Disposition::OpenExisting);
        ASSERT_TRUE(reader.IsOpen());
        for (int n = 0; n < 60; ++n) log.Write("more", {{"n", std::to_string(n)}});
    }
    EXPECT_EQ(EventsOf(path + ".1"), first);
    EXPECT_FALSE(carry::test::Exists(path + ".2"));
    EXPECT_EQ(EventsOf(path).size(), 62u) << "after, the warning, and every line";
    log.Write("last", {});
    EXPECT_EQ(EventsOf(path + ".2"), first);
    EXPECT_EQ(EventsOf(path), std::vector<std::string>{"last"});
}
