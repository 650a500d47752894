// Log lines and the failures-in-a-row bookkeeping behind quarantine.
#include <gtest/gtest.h>

#include <string>

#include "carry/attempts.h"
#include "carry/event_line.h"

using carryhost::AttemptBook;
using carryhost::EventLine;
using carryhost::QuotedValue;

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
