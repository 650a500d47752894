// The command line of carry watch, and the values it shares with the routes file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carry/text/values.h"
#include "carry/commands/watch_options.h"
#include "frame/instance.h"
#include "queue/workdir.h"

using carryhost::ParseWatchOptions;
using carryhost::WatchOptions;

namespace {

// Feeds argument lists to the parser of the watch's command line and checks the fields it fills or
// the exact error it gives. Options for the whole watch, such as the interval and the log, may
// stand beside a routes file, while those of a single route are refused there. The parsers for
// seconds and masks are also called directly, and the mask splitter is held against the library's
// own result instead of a list written here.
struct BadLine {
    std::vector<std::string> args;
    std::string error;
};

}  // namespace

TEST(WatchOptions, OutOfRangeAndMisplacedOptionsAreNamed) {
    // Many of the values sit just outside a limit: 3600.5 seconds, a batch of 65536, 65 workers, a
    // log size of 1023 bytes. Others would be in range but are written in a form that is not
    // taken, such as 1e3 for 1000 seconds. A mask of a lone comma is refused because no mask is
    // left once it is split.
    const std::vector<BadLine> cases = {
        {{"--interval", "0", "in", "out"}, "--interval takes seconds from 0.1 to 3600, not \"0\""},
        {{"--interval", "0.05", "in", "out"}, "--interval takes seconds from 0.1 to 3600, not \"0.05\""},
        {{"--interval", "3600.5", "in", "out"},
         "--interval takes seconds from 0.1 to 3600, not \"3600.5\""},
        {{"--interval", "-1", "in", "out"}, "--interval takes seconds from 0.1 to 3600, not \"-1\""},
        {{"--interval", "1e3", "in", "out"}, "--interval takes seconds from 0.1 to 3600, not \"1e3\""},
        {{"in", "out", "--interval"}, "--interval needs a value"},
        {{"--attempts", "0", "in", "out"}, "--attempts takes a number from 1 to 1000"},
        {{"--batch", "65536", "in", "out"}, "--batch takes a number from 1 to 65535"},
        {{"--workers", "0", "in", "out"}, "--workers takes a number from 1 to 64"},
        {{"--workers", "65", "in", "out"}, "--workers takes a number from 1 to 64"},
        {{"--routes", "r.ini", "--workers", "4"},
         "--workers belongs in the routes file when --routes is given"},
        {{"--mask", ",", "in", "out"}, "--mask takes 1 to 255 characters of comma-separated masks"},
        {{"--second", "", "in", "out"}, "--second needs a directory"},
        {{"--routes", "r.ini", "--move"}, "--move belongs in the routes file when --routes is given"},
        {{"--routes", "r.ini", "in"}, "a directory belongs in the routes file when --routes is given"},
        {{"in"}, "give the incoming and the destination directory, or --routes FILE"},
        {{}, "give the incoming and the destination directory, or --routes FILE"},
        {{"--bogus", "in", "out"}, "unknown option --bogus"},
        {{"--log", "l", "--log-size", "1023", "in", "out"},
         "--log-size takes a size from 1KB to 1024GB (such as 10MB), not \"1023\""},
        {{"--log", "l", "--log-size", "10 TB", "in", "out"},
         "--log-size takes a size from 1KB to 1024GB (such as 10MB), not \"10 TB\""},
        {{"--log", "l", "--log-size", "MB", "in", "out"},
         "--log-size takes a size from 1KB to 1024GB (such as 10MB), not \"MB\""},
        {{"--log-size", "10MB", "in", "out"}, "--log-size needs --log FILE"},
        {{"--log", "l", "--log-keep", "0", "in", "out"}, "--log-keep takes a number from 1 to 999"},
    };
    for (const BadLine& c : cases) {
        WatchOptions o;
        std::string error;
        bool help = true;
        EXPECT_FALSE(ParseWatchOptions(c.args, o, error, help)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(WatchOptions, ARoutesFileAndItsStopFile) {
    WatchOptions o;
    std::string error;
    // Starts as true so that the check below proves the parser itself sets it to false.
    bool help = true;
    ASSERT_TRUE(ParseWatchOptions({"--interval", "0.25", "--routes", "C:\\r.ini", "--log", "C:\\l",
                                   "--quiet"},
                                  o, error, help))
        << error;
    EXPECT_FALSE(help);
    EXPECT_EQ(o.intervalMs, 250u);
    EXPECT_EQ(o.routesFile, "C:\\r.ini");
    // With a routes file and no --stop-file, the stop file is the routes file's path with .stop
    // added.
    EXPECT_EQ(o.stopFile, "C:\\r.ini.stop");
    EXPECT_EQ(o.logFile, "C:\\l");
    EXPECT_TRUE(o.quiet);
    // The parser only notes the file's name; no route is made from the command line.
    EXPECT_TRUE(o.routes.empty());

    WatchOptions named;
    // The stop file is named before the routes file, so this also shows that the later option does
    // not replace it with the derived name.
    ASSERT_TRUE(ParseWatchOptions({"--stop-file", "C:\\halt", "--routes", "C:\\r.ini"}, named,
                                  error, help));
    EXPECT_EQ(named.stopFile, "C:\\halt");
    EXPECT_EQ(named.intervalMs, 2000u);
}

TEST(WatchOptions, TheCommandLineRoute) {
    WatchOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(ParseWatchOptions({"--move", "--dubl", "--attempts", "5", "--mask", "*.dat",
                                   "--workers", "16", "C:\\in", "C:\\out"},
                                  o, error, help))
        << error;
    ASSERT_EQ(o.routes.size(), 1u);
    const carryhost::Route& r = o.routes[0];
    EXPECT_EQ(r.incoming, "C:\\in\\");
    EXPECT_EQ(r.dest, "C:\\out\\");
    EXPECT_EQ(r.failed, "C:\\in\\failed\\");
    EXPECT_EQ(r.attempts, 5u);
    EXPECT_EQ(r.masks, "*.dat");
    EXPECT_EQ(r.workers, 16u);
    // --dubl acts on the destination alone; the second directory has a flag of its own, which
    // stays off.
    EXPECT_TRUE(r.move && r.destDubl);
    EXPECT_FALSE(r.secondDubl || r.compare);
    EXPECT_EQ(o.stopFile, "") << "no stop file unless one is named";

    WatchOptions none;
    // The word none stands for having no failed directory and is not taken as a path, so no
    // backslash is added.
    ASSERT_TRUE(ParseWatchOptions({"--failed", "none", "C:\\in", "C:\\out"}, none, error, help));
    EXPECT_EQ(none.routes[0].failed, "");
    EXPECT_EQ(none.routes[0].workers, 1u) << "one worker unless told";
    WatchOptions own;
    ASSERT_TRUE(ParseWatchOptions({"--failed", "D:\\q", "C:\\in", "C:\\out"}, own, error, help));
    EXPECT_EQ(own.routes[0].failed, "D:\\q\\");
}

TEST(WatchValues, SecondsWithAFraction) {
    // The limits passed below are 100 and 3600000 ms. Digits may be missing on one side of the
    // point but not on both. 0.09 gives 90 ms and is too small, and 99999999 seconds would not fit
    // in 32 bits as milliseconds.
    const struct {
        const char* text;
        bool ok;
        uint32_t ms;
    } cases[] = {
        {"2", true, 2000},     {"0.1", true, 100},   {"0.25", true, 250}, {".5", true, 500},
        {"1.", true, 1000},    {"3600", true, 3600000}, {"0.125", true, 125},
        {"", false, 0},        {".", false, 0},      {"0.0001", false, 0}, {"0.09", false, 0},
        {"1.2.3", false, 0},   {" 1", false, 0},     {"99999999", false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects: when the text is refused, the parser must leave the
        // caller's number as it was.
        uint32_t ms = 7;
        EXPECT_EQ(carryhost::ParseSeconds(c.text, 100, 3600000, ms), c.ok) << c.text;
        EXPECT_EQ(ms, c.ok ? c.ms : 7u) << c.text;
    }
}

// carry lists the incoming directory with the masks the library makes of the same text.
TEST(WatchValues, MasksSplitAsTheLibrarySplitsThem) {
    // The texts try blanks and tabs around masks, empty pieces between commas, a comma at the end
    // and no text at all. If the two splitters differed, carry would list other files than the
    // library picks.
    for (const char* text : {"*", " *.txt ", "*.dat, *.txt", ",,*.a,, ", "a,\tb ,c", "x,", ""}) {
        // A new instance for each text, so no mask of the text before can remain in the list.
        carry::TFileInstance instance;
        carry::SetCurrentMask(instance, text);
        const std::vector<std::string> library(instance.MaskList.begin(), instance.MaskList.end());
        EXPECT_EQ(carryhost::SplitMasks(text), library) << "\"" << text << "\"";
    }
}

TEST(WatchOptions, TheLogsSizeAndItsOldFiles) {
    // Units are powers of 1024, in either case, with or without the B, and a blank may stand
    // before them; a bare number is bytes. 1024GB is the upper limit itself, 2 to the power of 40,
    // and needs a 64-bit constant. Zero marks a size that must be refused: 100B is below 1KB.
    const struct {
        const char* size;
        uint64_t bytes;
    } sizes[] = {{"10MB", 10u << 20}, {"1kb", 1024}, {"4096", 4096}, {"2 G", 2ull << 30},
                 {"512K", 512u << 10}, {"1024GB", 1ull << 40}, {"100B", 0}};
    for (const auto& c : sizes) {
        WatchOptions o;
        std::string error;
        bool help = true;
        const bool parsed = ParseWatchOptions({"--log", "l", "--log-size", c.size, "in", "out"}, o,
                                              error, help);
        EXPECT_EQ(parsed, c.bytes != 0) << c.size << ": " << error;
        if (parsed) {
            EXPECT_EQ(o.logRotation.size, c.bytes) << c.size;
        }
    }
    WatchOptions o;
    std::string error;
    bool help = true;
    ASSERT_TRUE(ParseWatchOptions({"--log", "l", "in", "out"}, o, error, help)) << error;
    // A size of zero is how the options say that the log is not rotated.
    EXPECT_EQ(o.logRotation.size, 0u) << "not rotated unless asked";
    ASSERT_TRUE(ParseWatchOptions({"--log", "l", "--log-size", "1MB", "--log-keep", "12", "in", "out"},
                                  o, error, help))
        << error;
    EXPECT_EQ(o.logRotation.keep, 12u);
}
