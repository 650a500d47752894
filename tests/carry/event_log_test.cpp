// Log lines, the log that keeps what it cannot write, the failures-in-a-row bookkeeping
// behind quarantine, and the reason text.
#include <gtest/gtest.h>

#include <string>

#include "carry/route/attempts.h"
#include "carry/report/event_line.h"
#include "carry/report/event_log.h"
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
    EXPECT_EQ(EventLine("2026-12-23 17:40:05", "failed",
                        {{"route", "in1"}, {"name", "A.TXT"}, {"message", "no room"}}),
              "2026-12-23 17:40:05 failed route=in1 name=A.TXT message=\"no room\"");
}

TEST(AttemptBook, OnlyFailuresInARowCount) {
    AttemptBook book(3);
    book.Failed("A.TXT", "t1", "m1");
    book.Failed("A.TXT", "t2", "m2");
    EXPECT_FALSE(book.Due("A.TXT"));
    book.Forget("A.TXT");  // it succeeded
    EXPECT_EQ(book.Find("A.TXT"), nullptr);
    book.Failed("A.TXT", "t3", "m3");
    book.Failed("A.TXT", "t4", "m4");
    EXPECT_FALSE(book.Due("A.TXT")) << "a success in between starts the count again";
    const carryhost::FailureRecord& r = book.Failed("A.TXT", "t5", "m5");
    EXPECT_TRUE(book.Due("A.TXT"));
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(r.times, (std::vector<std::string>{"t3", "t4", "t5"}));
    EXPECT_EQ(r.message, "m5");
    EXPECT_FALSE(book.Due("B.TXT"));
}

TEST(AttemptBook, WarnsOncePerFileAndForgetsFilesThatAreGone) {
    AttemptBook book(1);
    EXPECT_FALSE(book.FirstWarning("A.TXT")) << "no warning for a file that never failed";
    book.Failed("A.TXT", "t1", "m");
    book.Failed("B.TXT", "t1", "m");
    EXPECT_TRUE(book.FirstWarning("A.TXT"));
    EXPECT_FALSE(book.FirstWarning("A.TXT"));
    book.KeepOnly({"B.TXT", "C.TXT"});
    EXPECT_EQ(book.Failing(), std::vector<std::string>{"B.TXT"});
}

// A file that can never be delivered is retried at every poll for as long as the host runs
// (no failed directory, or a quarantine that keeps failing): a day at a 2 s interval.
TEST(AttemptBook, AFileRetriedForeverKeepsOnlyItsLastAttemptTimes) {
    AttemptBook book(3);
    const int day = 24 * 60 * 60 / 2;
    for (int i = 1; i <= day; ++i) book.Failed("A.TXT", Time(i), "m");
    const FailureRecord* r = book.Find("A.TXT");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, static_cast<uint32_t>(day));
    EXPECT_EQ(r->times, (std::vector<std::string>{"t43198", "t43199", "t43200"}));
    EXPECT_TRUE(book.Due("A.TXT"));
}

TEST(AttemptBook, TheReasonTextCountsTheAttemptsWhoseTimesWereDropped) {
    const std::string head =
        "carry could not deliver A.TXT (route r, incoming Z:\\in\\) and moved it here.\r\n"
        "Last message: no room\r\n";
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
        AttemptBook book(2);
        for (int i = 1; i <= c.failures; ++i) book.Failed("A.TXT", Time(i), "no room");
        EXPECT_EQ(ReasonText("r", "Z:\\in\\", "A.TXT", *book.Find("A.TXT")), head + c.attempts)
            << c.failures << " failures";
    }
}

namespace {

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
    if (!carry::test::ReadOnlyEnforced(dir)) GTEST_SKIP() << "read-only files are not enforced (root)";
    const std::string path = dir / "watch.log";
    {
        carryhost::EventLog log(path, true, 3);
        ASSERT_TRUE(log.Usable());
        log.Write("one", {});
        ASSERT_TRUE(carry::platform::SetReadOnly(path, true));
        log.Write("two", {});
        log.Write("three", {{"k", "v"}});
        log.Retry();  // still read-only: kept
        EXPECT_EQ(EventsOf(path), std::vector<std::string>{"one"});
        ASSERT_TRUE(carry::platform::SetReadOnly(path, false));
        log.Retry();
        EXPECT_EQ(EventsOf(path), (std::vector<std::string>{"one", "two", "three k=v"}));

        // Past the bound of 3 the oldest kept lines give way, and the log says how many.
        ASSERT_TRUE(carry::platform::SetReadOnly(path, true));
        for (const char* e : {"a", "b", "c", "d", "e"}) log.Write(e, {});
        ASSERT_TRUE(carry::platform::SetReadOnly(path, false));
        log.Write("f", {});
    }
    const std::vector<std::string> events = EventsOf(path);
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[3], "warning lost-lines=2 reason=\"the log file could not be written and more "
                         "lines came than carry keeps\"");
    EXPECT_EQ(std::vector<std::string>(events.begin() + 4, events.end()),
              (std::vector<std::string>{"c", "d", "e", "f"}));
}
