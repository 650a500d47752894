// What carry watch decides on its own: which names are left out, when a file has settled,
// the status file's text, routes that cannot work, routes files saved in UTF-8, and the
// options of watch and replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carry/route/name_masks.h"
#include "carry/commands/replay_options.h"
#include "carry/route/route.h"
#include "carry/routes/routes_file.h"
#include "carry/route/settle.h"
#include "carry/report/status_text.h"
#include "carry/text/values.h"
#include "carry/commands/watch_options.h"

using namespace carryhost;

// Checks the decisions of the watch and of replay by handing them names, sizes, times and text as
// literals, so no test waits for a clock or sets up a directory. The settle tests play a listing
// by calling Listed for the names it shows and then KeepOnly, which drops the other names and
// marks the time of the listing; NextSettleIn and ArrivedAt answer from what those calls left in
// the book. The other tests are single calls: text, options or a route go in, and the filled
// fields or the exact wording come out. Error strings are compared closely, so rewording a message
// means changing it here too.
TEST(ExcludeMasks, MatchWholeNamesWithStarsAndQuestionMarks) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    // A mask has to cover the whole name, which is why *.TMP refuses A.TMPX. A star may have to
    // give up its first fit: in ABAB, *AB must pass over the first AB to end on the last one. A
    // question mark takes exactly one character, so in X.TXT it uses up the dot and the mask's own
    // dot then meets T. An empty name fits a lone star, while an empty mask does not fit A.TXT.
    const Case cases[] = {
        {"A.TMP", "*.TMP", true},        {"A.TMPX", "*.TMP", false},
        {".HUGE.TMP", ".*", true},       {"A.B", ".*", false},
        {"~REPORT.DOC", "~*", true},     {"R~.DOC", "~*", false},
        {"X.PART", "*.PART", true},      {"X.PARTIAL", "*.PART", false},
        {"A.TXT.REASON.TXT", "*.REASON.TXT", true},
        {"X1.TXT", "X?.*", true},        {"X.TXT", "X?.*", false},
        {"ABAB", "*AB", true},           {"ABA", "*AB", false},
        {"A", "*", true},                {"", "*", true},
        {"AXXBXXC", "A*B*C", true},      {"AXXBXX", "A*B*C", false},
        {"A.TXT", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;

    // The default list, upper-cased as the watch upper-cases it.
    std::vector<std::string> defaults;
    // The names below are in upper case, so the masks are brought to upper case before they are
    // compared. The cast to unsigned char is needed because toupper is undefined for a negative
    // char, which a byte above 0x7F can be.
    for (const std::string& mask : SplitMasks(kDefaultExclude)) {
        std::string upper;
        for (char ch : mask) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        defaults.push_back(upper);
    }
    for (const char* name : {".X", "A.TMP", "A.PART", "A.PARTIAL", "~A", "A.REASON.TXT"})
        EXPECT_TRUE(MatchesAnyMask(name, defaults)) << name;
    // Near misses: TMP has no dot before it, A.TMP.DAT has the ending in the middle, and A~ has
    // the tilde at the end instead of the start.
    for (const char* name : {"A.TXT", "TMP", "A.TMP.DAT", "A~"})
        EXPECT_FALSE(MatchesAnyMask(name, defaults)) << name;
}

namespace {

// File times count units of 100 nanoseconds, so ten million of them make a second.
constexpr uint64_t kSecond = 10000000;  // file-time units
// Only distances from this moment matter to the tests.
constexpr uint64_t kNow = 134000000000000000ull;

}  // namespace

TEST(Settle, AFileIsTakenOnceItsSizeAndTimeHeldForTheSettleTime) {
    // The settle time is given in milliseconds. Listed takes the last-write time and the current
    // time in file-time units, then a second clock in plain seconds that measures the span between
    // listings. Both clocks must move on together here: half a second is kSecond / 2 on one and
    // 0.5 on the other.
    SettleBook book(1000);
    // Written long ago: taken at once.
    EXPECT_TRUE(book.Listed("OLD", 10, kNow - 5 * kSecond, kNow, 100.0));
    // Settled is asked with a size, and it must be the size that settled. With 11 instead of 10
    // the file has changed since the listing, so it may not be taken yet.
    EXPECT_TRUE(book.Settled("OLD", 10));
    EXPECT_FALSE(book.Settled("OLD", 11)) << "a record taken after a change";

    // Written just now: waits for a later listing that shows it unchanged for a second.
    EXPECT_FALSE(book.Listed("NEW", 10, kNow, kNow, 100.0));
    EXPECT_FALSE(book.Settled("NEW", 10));
    // Half a second has passed by either clock, which is short of the 1000 ms.
    EXPECT_FALSE(book.Listed("NEW", 10, kNow, kNow + kSecond / 2, 100.5));
    // It grew: the wait starts again.
    EXPECT_FALSE(book.Listed("NEW", 20, kNow + kSecond, kNow + kSecond, 101.0));
    // The wait runs from 101.0, when the new size was first seen, and not from 100.0. At 101.5
    // only half of it is over, although the name has been known for 1.5 seconds.
    EXPECT_FALSE(book.Listed("NEW", 20, kNow + kSecond, kNow + kSecond + kSecond / 2, 101.5));
    // Exactly one second after the change is enough, so the limit itself counts as settled.
    EXPECT_TRUE(book.Listed("NEW", 20, kNow + kSecond, kNow + 2 * kSecond, 102.0));
    EXPECT_TRUE(book.Settled("NEW", 20));

    // A last-write time ahead of the clock counts only the listings.
    EXPECT_FALSE(book.Listed("AHEAD", 5, kNow + 60 * kSecond, kNow, 200.0));
    // The last write still lies 59 seconds ahead, so the file's age says nothing. It is taken
    // because the listings at 200.0 and 201.0 show the same size and time one second apart.
    EXPECT_TRUE(book.Listed("AHEAD", 5, kNow + 60 * kSecond, kNow + kSecond, 201.0));

    // A file gone from the listing is forgotten and starts again when it comes back.
    book.KeepOnly({"OLD"}, 102.0);
    // NEW had settled with this very size, so the answer turns false only because KeepOnly dropped
    // its entry.
    EXPECT_FALSE(book.Settled("NEW", 20));
    EXPECT_FALSE(book.Listed("NEW", 20, kNow + 3 * kSecond, kNow + 3 * kSecond, 103.0));

    // A settle time of zero turns the waiting off: even a file written at this moment is taken at
    // its first listing.
    SettleBook off(0);
    EXPECT_TRUE(off.Listed("NEW", 1, kNow, kNow, 1.0));
}

// The route sleeps until the first file of the listing is due to settle, by its
// last-write time or by the listings, whichever comes first.
TEST(Settle, TellsWhenTheNextFileSettles) {
    SettleBook book(1000);
    book.Listed("OLD", 10, kNow - 5 * kSecond, kNow, 100.0);
    book.KeepOnly({"OLD"}, 100.0);
    // With nothing left to wait for, the result holds no value. That differs from 0.0, which means
    // a file is due now.
    EXPECT_FALSE(book.NextSettleIn(kNow, 100.0)) << "every file has settled";

    book.Listed("A", 10, kNow - 3 * kSecond / 10, kNow, 100.0);  // written 0.3 s ago
    book.Listed("B", 10, kNow, kNow, 100.0);                     // just now
    book.Listed("AHEAD", 5, kNow + 60 * kSecond, kNow, 100.0);   // time ahead: listings only
    book.KeepOnly({"OLD", "A", "B", "AHEAD"}, 100.0);
    ASSERT_TRUE(book.NextSettleIn(kNow, 100.0));
    // A has 0.3 of its 1.0 seconds behind it and is due in 0.7. B and AHEAD need the full second,
    // so A sets the result.
    EXPECT_NEAR(*book.NextSettleIn(kNow, 100.0), 0.7, 1e-6);
    // Half a second later on both clocks, without a new listing, the remainder shrinks from 0.7 to
    // 0.2. The book works it out from the times passed in and not from the last listing.
    EXPECT_NEAR(*book.NextSettleIn(kNow + kSecond / 2, 100.5), 0.2, 1e-6);
    // A was due at 100.7, so the plain difference would be -1.3 seconds. The result stops at zero
    // and can be used as a sleep time.
    EXPECT_EQ(*book.NextSettleIn(kNow + 2 * kSecond, 102.0), 0.0) << "overdue: at once";

    // A is now 1.1 seconds old and settles with this call, so it no longer counts towards the next
    // wait.
    book.Listed("A", 10, kNow - 3 * kSecond / 10, kNow + 8 * kSecond / 10, 100.8);
    book.Listed("B", 10, kNow, kNow + 8 * kSecond / 10, 100.8);
    // AHEAD is not listed again but is kept by name, so its wait still runs from 100.0. B is 0.8
    // seconds old and AHEAD has been seen for 0.8 seconds, which leaves 0.2 for both.
    book.KeepOnly({"A", "B", "AHEAD"}, 100.8);
    EXPECT_NEAR(*book.NextSettleIn(kNow + 8 * kSecond / 10, 100.8), 0.2, 1e-6) << "B, then AHEAD";
}

// A file that came between two listings arrived with its last write; one there at the
// first listing (or with a last-write time from before the listing before) arrived no
// later than that listing; one taken before a listing showed it, after the last one.
TEST(Settle, TellsWhenAFileArrived) {
    SettleBook book(1000);
    // Arrival times are placed between listings, so before the first one there is nothing to
    // answer with.
    EXPECT_FALSE(book.ArrivedAt("BACKLOG")) << "no listing yet";
    book.Listed("BACKLOG", 10, kNow - 3600 * kSecond, kNow, 50.0);
    book.KeepOnly({"BACKLOG"}, 50.0);
    // The file was written an hour earlier, but the book cannot tell when it appeared. It answers
    // with the time of the first listing, 50.0, and not with 50 - 3600.
    EXPECT_EQ(*book.ArrivedAt("BACKLOG"), 50.0);

    // Ten seconds pass on both clocks, so the previous listing is at 50.0 and this one at 60.0. A
    // last write between the two can be carried over: three seconds before wall is 57.0.
    const uint64_t wall = kNow + 10 * kSecond;  // monotonic 60.0
    book.Listed("NEW", 10, wall - 3 * kSecond, wall, 60.0);        // written at 57.0
    book.Listed("COPIED", 10, kNow - 99 * kSecond, wall, 60.0);    // a kept old time
    book.Listed("AHEAD", 10, wall + 99 * kSecond, wall, 60.0);     // a time ahead of the clock
    book.KeepOnly({"BACKLOG", "NEW", "COPIED", "AHEAD"}, 60.0);
    EXPECT_NEAR(*book.ArrivedAt("NEW"), 57.0, 1e-6);
    // Its last write would fall at -49.0, well before the listing at 50.0 that did not show it.
    // The answer is held at that listing, so a copy that keeps an old time does not seem to have
    // waited for ages.
    EXPECT_EQ(*book.ArrivedAt("COPIED"), 50.0);
    // A time in the future is held at the listing that first showed the file.
    EXPECT_EQ(*book.ArrivedAt("AHEAD"), 60.0);
    book.Listed("NEW", 20, wall + kSecond, wall + kSecond, 61.0);  // it grew: it still came at 57
    EXPECT_NEAR(*book.ArrivedAt("NEW"), 57.0, 1e-6);
    EXPECT_EQ(*book.ArrivedAt("BACKLOG"), 50.0);
    // The name was never listed, so the answer is the time of the last listing closed by KeepOnly.
    // The call to Listed at 61.0 had no KeepOnly after it and does not move that time.
    EXPECT_EQ(*book.ArrivedAt("LATER"), 60.0) << "taken after the listing (settle 0)";
}

TEST(StatusText, EachMetricHasItsHelpAndTypeAndOneSamplePerRoute) {
    RouteStats a;
    a.deliveredFiles = 3;
    // More than 4294967295, so a byte counter cut to 32 bits would show here.
    a.deliveredBytes = 4700000000ull;
    a.failedAttempts = 2;
    a.quarantined = 1;
    a.waiting = 7;
    a.paused = true;
    a.lastDelivery = 1798000000.25;
    // The second route's name holds a quote and a backslash, which must each get a backslash in
    // front inside a label. Its untouched counters must still appear, as zeros.
    const std::string text = StatusText(1797990000.5, {{"scans", a}, {"we\"ird\\", RouteStats{}}});
    const char* expected[] = {
        "# HELP carry_route_delivered_files_total ",
        "# TYPE carry_route_delivered_files_total counter\n"
        "carry_route_delivered_files_total{route=\"scans\"} 3\n"
        "carry_route_delivered_files_total{route=\"we\\\"ird\\\\\"} 0\n",
        "carry_route_delivered_bytes_total{route=\"scans\"} 4700000000\n",
        "carry_route_failed_attempts_total{route=\"scans\"} 2\n",
        "carry_route_quarantined_files_total{route=\"scans\"} 1\n",
        "# TYPE carry_route_waiting_files gauge\ncarry_route_waiting_files{route=\"scans\"} 7\n",
        "carry_route_paused{route=\"scans\"} 1\n",
        "carry_route_last_delivery_timestamp_seconds{route=\"scans\"} 1798000000.250\n",
        "carry_route_last_delivery_timestamp_seconds{route=\"we\\\"ird\\\\\"} 0.000\n",
        "# TYPE carry_watch_start_timestamp_seconds gauge\n"
        "carry_watch_start_timestamp_seconds 1797990000.500\n",
    };
    // Each piece is searched for by itself, so the order of the metrics is free. Within a piece of
    // several lines the lines must follow one another directly, which ties the samples of both
    // routes to their TYPE line.
    for (const char* piece : expected) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// A file that stays for ever shows in a gauge by its reason, and the time files take from
// their arrival to their delivery in a histogram, cumulative buckets up to +Inf.
TEST(StatusText, StuckFilesByReasonAndTheDeliveryTimesAsAHistogram) {
    RouteStats a;
    // The values are given by position, so the order of the fields in StuckFiles matters:
    // name-too-long, unnamable, failing, no-room, refused-name, empty.
    a.stuck = StuckFiles{2, 1, 4, 1, 3, 5};
    // A bucket counts the times up to and including its limit. The one for 1 holds 0.1 and 1.0, so
    // 2; the one for 1.25 adds both 1.1s, so 4; 7.0 first counts under 10, so 5. 5000 lies above
    // the last limit of 3600 and shows only in +Inf, which makes 6. The sum is 5010.3.
    for (double s : {0.1, 1.0, 1.1, 1.1, 7.0, 5000.0}) a.deliveryTimes.Add(s);
    const std::string text = StatusText(0, {{"r", a}, {"idle", RouteStats{}}});
    const char* expected[] = {
        "# TYPE carry_route_stuck_files gauge\n"
        "carry_route_stuck_files{route=\"r\",reason=\"name-too-long\"} 2\n"
        "carry_route_stuck_files{route=\"r\",reason=\"unnamable\"} 1\n"
        "carry_route_stuck_files{route=\"r\",reason=\"failing\"} 4\n"
        "carry_route_stuck_files{route=\"r\",reason=\"no-room\"} 1\n"
        "carry_route_stuck_files{route=\"r\",reason=\"refused-name\"} 3\n"
        "carry_route_stuck_files{route=\"r\",reason=\"empty\"} 5\n"
        "carry_route_stuck_files{route=\"idle\",reason=\"name-too-long\"} 0\n",
        "# TYPE carry_route_delivery_seconds histogram\n"
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"0.25\"} 1\n"
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"0.5\"} 1\n"
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"1\"} 2\n"
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"1.25\"} 4\n",
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"5\"} 4\n"
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"10\"} 5\n",
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"3600\"} 5\n"
        "carry_route_delivery_seconds_bucket{route=\"r\",le=\"+Inf\"} 6\n"
        "carry_route_delivery_seconds_sum{route=\"r\"} 5010.300\n"
        "carry_route_delivery_seconds_count{route=\"r\"} 6\n",
        "carry_route_delivery_seconds_bucket{route=\"idle\",le=\"+Inf\"} 0\n"
        "carry_route_delivery_seconds_sum{route=\"idle\"} 0.000\n"
        "carry_route_delivery_seconds_count{route=\"idle\"} 0\n",
    };
    for (const char* piece : expected) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

TEST(RouteConflict, AnIncomingDirectoryInsideWhereItDeliversIsRefused) {
    struct Case {
        const char *incoming, *dest, *second, *stage, *failed;
        const char* found;  // empty: the route can run
    };
    const Case cases[] = {
        {"C:\\in\\", "C:\\out\\", "", "", "C:\\in\\failed\\", ""},
        {"C:\\in\\", "C:\\in\\out\\", "", "", "", ""},  // the library does not list sub-directories
        {"C:\\inbox\\", "C:\\in\\", "", "", "", ""},
        {"C:\\in\\", "c:/IN/", "", "", "", "is its destination directory"},
        {"C:\\out\\in\\", "C:\\out", "", "", "", "lies inside its destination directory"},
        {"C:\\in\\", "D:\\out\\", "C:\\", "", "", "lies inside its second directory"},
        {"C:\\in\\", "D:\\out\\", "", "C:\\IN\\", "", "is its staging directory"},
        {"C:\\in\\", "D:\\out\\", "", "", "c:\\in", "the failed directory is the incoming directory"},
    };
    for (const Case& c : cases) {
        Route r;
        r.name = std::string("route");
        r.incoming = c.incoming;
        r.dest = c.dest;
        r.second = c.second;
        r.stage = c.stage;
        r.failed = c.failed;
        const std::string found = RouteConflict(r);
        // A route that can run must give exactly an empty text. For the others a part of the
        // message is enough.
        if (*c.found == '\0')
            EXPECT_EQ(found, "") << c.incoming << " " << c.dest;
        else
            EXPECT_NE(found.find(c.found), std::string::npos) << found;
    }
}

TEST(RoutesFile, TextSavedInUtf8IsConvertedLineByLineAndAnsiIsLeftAlone) {
    // A stand-in for the system's conversion: Cyrillic "в" (d0 b2) becomes its code page
    // 1251 byte; anything else non-ASCII cannot be held.
    auto convert = [](std::string_view utf8, std::string& ansi) {
        ansi.clear();
        for (size_t i = 0; i < utf8.size(); ++i) {
            if (static_cast<unsigned char>(utf8[i]) < 0x80) {
                ansi.push_back(utf8[i]);
            } else if (utf8.substr(i, 2) == "\xD0\xB2") {
                ansi.push_back('\xE2');
                // The letter takes two bytes, so the second is skipped here; otherwise the next
                // round would meet it alone and fail.
                ++i;
            } else {
                return false;
            }
        }
        return true;
    };
    std::string ansi, error;
    // One line ends in CR LF and the next in LF alone. Both endings must come through the
    // conversion unchanged.
    const std::string utf8 = "[r]\r\nincoming = C:\\\xD0\xB2\r\ndestination = C:\\out\n";
    ASSERT_TRUE(RoutesTextInAnsi(utf8, "r.ini", convert, ansi, error)) << error;
    EXPECT_EQ(ansi, "[r]\r\nincoming = C:\\\xE2\r\ndestination = C:\\out\n");
    // The three bytes in front are the UTF-8 byte order mark. It must not reach the result, where
    // it would stand before the first section's bracket.
    ASSERT_TRUE(RoutesTextInAnsi("\xEF\xBB\xBF" + utf8, "r.ini", convert, ansi, error)) << error;
    EXPECT_EQ(ansi, "[r]\r\nincoming = C:\\\xE2\r\ndestination = C:\\out\n");

    // Code page 1251 text is no valid UTF-8: it is taken as it stands.
    const std::string cp1251 = "[r]\nincoming = C:\\\xE2\xF5\xEE\xE4\n";
    ASSERT_TRUE(RoutesTextInAnsi(cp1251, "r.ini", convert, ansi, error));
    EXPECT_EQ(ansi, cp1251);
    ASSERT_TRUE(RoutesTextInAnsi("[r]\n", "r.ini", convert, ansi, error));
    EXPECT_EQ(ansi, "[r]\n");

    EXPECT_FALSE(RoutesTextInAnsi("[r]\n\nincoming = C:\\\xE6\x8A\xA5\n", "r.ini", convert, ansi, error));
    EXPECT_EQ(error, "r.ini:3: a character that the ANSI code page cannot hold (the file is read as "
                     "UTF-8; the library's paths are in the ANSI code page)");
    // Overlong forms and surrogates are no UTF-8 either.
    for (const std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xD0"}) {
        ASSERT_TRUE(RoutesTextInAnsi(bad, "r.ini", convert, ansi, error));
        EXPECT_EQ(ansi, bad);
    }
}

TEST(RoutesFile, SettleExcludeAndTheStatusFile) {
    // The status line stands before the first section and goes to the watch settings, not to a
    // route. Route a leaves out settle and exclude to show the defaults, b sets both, and c sets
    // them to zero and to nothing.
    const std::string text =
        "status = D:\\metrics\\carry.prom\n"
        "[a]\nincoming = C:\\a\ndestination = C:\\out\n"
        "[b]\nincoming = C:\\b\ndestination = C:\\out\nsettle = 2.5\nexclude = *.bak, x*\n"
        "[c]\nincoming = C:\\c\ndestination = C:\\out\nsettle = 0\nexclude =\n";
    std::vector<Route> routes;
    WatchSettings watch;
    std::string error;
    ASSERT_TRUE(ParseRoutesText(text, "r.ini", routes, watch, error)) << error;
    EXPECT_EQ(watch.statusFile, "D:\\metrics\\carry.prom");
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].settleMs, 1000u);
    EXPECT_EQ(routes[0].exclude, kDefaultExclude);
    EXPECT_EQ(routes[1].settleMs, 2500u);
    EXPECT_EQ(routes[1].exclude, "*.bak, x*");
    EXPECT_EQ(routes[2].settleMs, 0u);
    // An exclude key with nothing after it means that no name is left out. It must stay apart from
    // a missing key, which gives the default list.
    EXPECT_EQ(routes[2].exclude, "");
}

TEST(WatchOptions, SettleExcludeAndStatus) {
    WatchOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(ParseWatchOptions({"--settle", "0.25", "--exclude", "", "--status", "C:\\s.prom",
                                   "C:\\in", "C:\\out"},
                                  o, error, help))
        << error;
    EXPECT_EQ(o.routes[0].settleMs, 250u);
    // An empty argument is a value here and replaces the default list with none.
    EXPECT_EQ(o.routes[0].exclude, "");
    EXPECT_EQ(o.statusFile, "C:\\s.prom");

    WatchOptions withRoutes;
    EXPECT_FALSE(ParseWatchOptions({"--routes", "r.ini", "--settle", "2"}, withRoutes, error, help));
    EXPECT_EQ(error, "--settle belongs in the routes file when --routes is given");
    // The -1 is read as the value of --settle and not as another option, so the message can quote
    // it.
    EXPECT_FALSE(ParseWatchOptions({"--settle", "-1", "C:\\in", "C:\\out"}, o, error, help));
    EXPECT_EQ(error, "--settle takes seconds from 0 to 3600, not \"-1\"");
}

TEST(ReplayOptions, TheIncomingDirectoryOrARoutesFile) {
    ReplayOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(ParseReplayOptions({"C:\\in"}, o, error, help)) << error;
    ASSERT_EQ(o.routes.size(), 1u);
    EXPECT_EQ(o.routes[0].incoming, "C:\\in\\");
    // Without --failed, the directory is made from the incoming one, after that has been given its
    // closing backslash.
    EXPECT_EQ(o.routes[0].failed, "C:\\in\\failed\\");

    ReplayOptions own;
    ASSERT_TRUE(ParseReplayOptions({"--failed", "D:\\q", "C:\\in"}, own, error, help)) << error;
    EXPECT_EQ(own.routes[0].failed, "D:\\q\\");

    ReplayOptions file;
    ASSERT_TRUE(ParseReplayOptions({"--routes", "r.ini"}, file, error, help)) << error;
    EXPECT_EQ(file.routesFile, "r.ini");
    EXPECT_TRUE(file.routes.empty());

    // In order: no directory, two directories, a routes file together with a directory, an option
    // without its value, and an option that watch takes but replay does not.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"C:\\a", "C:\\b"}, {"--routes", "r.ini", "C:\\in"}, {"--failed"}, {"--move", "C:\\in"}};
    for (const auto& args : bad) {
        ReplayOptions r;
        EXPECT_FALSE(ParseReplayOptions(args, r, error, help)) << args.size();
        EXPECT_FALSE(error.empty());
    }
}
