// The routes file: what a good file gives, and the line named for each kind of fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carry/routes/routes_file.h"

using carryhost::ParseRoutesText;
using carryhost::Route;

namespace {

// Joined to "C:\" in the staging case this gives a path of 263 characters, past the 255 the parser
// allows.
const std::string kLong(260, 'd');

// One faulty file: `text` goes to the parser, `error` must match its message in full, and `what`
// is printed when the case fails, since the cases share one loop.
struct BadFile {
    const char* what;
    std::string text;
    std::string error;  // the whole message
};

}  // namespace

TEST(RoutesFile, EveryKeyAndTheDefaults) {
    // The first section has CRLF line ends and sets only the two directories, so the rest of its
    // fields show the defaults. The second has bare LF ends and sets most of the keys, with the
    // numbers at their upper limits. The byte order mark stands before the first comment, which
    // must still be read as a comment.
    const std::string text =
        "\xEF\xBB\xBF; two routes\r\n"
        "# a comment of the other kind\r\n"
        "[in1]\r\n"
        "  Incoming = Z:\\data\\in1  \r\n"
        "destination=Z:/data/out1/\r\n"
        "\r\n"
        "[archive-2.b_c]\n"
        "incoming = Z:\\data\\in2\\\n"
        "destination = Z:\\data\\out2\n"
        "second = Z:\\data\\arc\n"
        "staging = Z:\\data\\stage\n"
        "masks = *.dat, *.txt\n"
        "batch = 65535\n"
        "move = yes\n"
        "dubl = On\n"
        "second-dubl = true\n"
        "compare = 1\n"
        "failed = none\n"
        "attempts = 1000\n"
        "workers = 64\n";
    std::vector<Route> routes;
    std::string error;
    ASSERT_TRUE(ParseRoutesText(text, "r.ini", routes, error)) << error;
    // This has to stop the test on a wrong count, because routes[0] and routes[1] are indexed
    // below without a check.
    ASSERT_EQ(routes.size(), 2u);

    const Route& a = routes[0];
    EXPECT_EQ(a.name, "in1");
    // The key was written "Incoming", so keys match in any case. The spaces after the path are
    // dropped before the closing backslash is added; otherwise they would end up inside the path.
    EXPECT_EQ(a.incoming, "Z:\\data\\in1\\");
    // Only the end of the path is normalised: "Z:/data/out1/" loses its closing slash for a
    // backslash, while the slashes inside stay as written.
    EXPECT_EQ(a.dest, "Z:/data/out1\\");
    EXPECT_EQ(a.second, "");
    EXPECT_EQ(a.stage, "");
    EXPECT_EQ(a.masks, "*");
    EXPECT_EQ(a.batch, 100u);
    // The flags are joined with ||, so a single one that is on by default fails the check, without
    // saying which.
    EXPECT_FALSE(a.move || a.destDubl || a.secondDubl || a.compare);
    // With no failed key the directory is derived from the normalised incoming one: "Z:\data\in1\"
    // plus "failed\".
    EXPECT_EQ(a.failed, "Z:\\data\\in1\\failed\\");
    EXPECT_EQ(a.attempts, 3u);
    EXPECT_EQ(a.workers, 1u);

    const Route& b = routes[1];
    EXPECT_EQ(b.name, "archive-2.b_c");
    // This path already ended in a backslash in the file, and must not get a second one.
    EXPECT_EQ(b.incoming, "Z:\\data\\in2\\");
    EXPECT_EQ(b.dest, "Z:\\data\\out2\\");
    EXPECT_EQ(b.second, "Z:\\data\\arc\\");
    EXPECT_EQ(b.stage, "Z:\\data\\stage\\");
    EXPECT_EQ(b.masks, "*.dat, *.txt");
    // 65535 is the last batch accepted; EachFaultNamesItsLine has 65536 refused. The 1000 attempts
    // and 64 workers below are upper limits in the same way.
    EXPECT_EQ(b.batch, 65535u);
    // The four flags were given as yes, On, true and 1, so this checks four spellings of yes and
    // that case does not count.
    EXPECT_TRUE(b.move && b.destDubl && b.secondDubl && b.compare);
    // "none" is a word of its own for this key. Read as a directory it would come out as "none\",
    // like the other paths.
    EXPECT_EQ(b.failed, "");
    EXPECT_EQ(b.attempts, 1000u);
    EXPECT_EQ(b.workers, 64u);
}

TEST(RoutesFile, AFailedDirectoryOfItsOwn) {
    std::vector<Route> routes;
    std::string error;
    // A failed key replaces the directory derived from incoming, and gets its closing backslash
    // too. The text has no spaces around the equals signs, which the parser must accept.
    ASSERT_TRUE(ParseRoutesText("[r]\nincoming=C:\\in\ndestination=C:\\out\nfailed=D:\\bad\n",
                                "r.ini", routes, error))
        << error;
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].failed, "D:\\bad\\");
}

TEST(RoutesFile, EachFaultNamesItsLine) {
    const std::string head = "[r]\nincoming = C:\\in\ndestination = C:\\out\n";
    const std::vector<BadFile> cases = {
        {"setting before any section", "incoming = C:\\in\n",
         "r.ini:1: a setting outside a route section; start one with [name] (before the first "
         "route only status may be set)"},
        {"status twice", "status = C:\\a.prom\nstatus = C:\\b.prom\n" + head,
         "r.ini:2: status is already set"},
        {"status without a file", "status =\n" + head, "r.ini:1: status needs a file"},
        {"settle past an hour", head + "settle = 3600.001\n",
         "r.ini:4: settle takes seconds from 0 to 3600, not \"3600.001\""},
        {"exclude past 255 characters", head + "exclude = " + std::string(256, '*') + "\n",
         "r.ini:4: exclude is longer than 255 characters"},
        {"batch zero", head + "batch = 0\n", "r.ini:4: batch takes a number from 1 to 65535"},
        {"batch above 16 bits", head + "batch = 65536\n",
         "r.ini:4: batch takes a number from 1 to 65535"},
        {"batch not a number", head + "batch = 10k\n",
         "r.ini:4: batch takes a number from 1 to 65535"},
        {"attempts zero", head + "attempts = 0\n", "r.ini:4: attempts takes a number from 1 to 1000"},
        {"attempts too many", head + "\n\nattempts = 1001\n",
         "r.ini:6: attempts takes a number from 1 to 1000"},
        {"workers zero", head + "workers = 0\n", "r.ini:4: workers takes a number from 1 to 64"},
        {"workers past 64", head + "workers = 65\n", "r.ini:4: workers takes a number from 1 to 64"},
        {"a flag that is no word of yes or no", head + "move = perhaps\n",
         "r.ini:4: move takes yes or no, not \"perhaps\""},
        {"unknown key", head + "destinaton = C:\\x\n",
         "r.ini:4: unknown key \"destinaton\"; the keys are incoming, destination, second, "
         "staging, masks, batch, move, dubl, second-dubl, compare, failed, attempts, settle, exclude, "
         "workers; "
         "before the first route: status"},
        {"a key twice", head + "Incoming = C:\\other\n", "r.ini:4: incoming is already set on line 2"},
        {"a route twice", head + "[R]\n", "r.ini:4: route [R] is already defined on line 1"},
        {"a route without destination", "[a]\nincoming = C:\\in\n\n[b]\n",
         "r.ini:1: route [a] has no destination directory"},
        {"the last route without incoming", head + "[b]\ndestination = C:\\out\n",
         "r.ini:4: route [b] has no incoming directory"},
        {"a route name with a space", "[a b]\n",
         "r.ini:1: a route name has 1 to 32 letters, digits, '-', '_' or '.'"},
        {"an empty route name", "[ ]\n",
         "r.ini:1: a route name has 1 to 32 letters, digits, '-', '_' or '.'"},
        {"an unclosed section", "[a\n", "r.ini:1: a section header ends with ]"},
        {"a line that is none of the forms", head + "move\n",
         "r.ini:4: expected [route name], key = value, or a comment"},
        {"an empty directory", head + "second =\n", "r.ini:4: second needs a directory"},
        {"a directory past 255 characters", head + "staging = C:\\" + kLong + "\n",
         "r.ini:4: staging is longer than 255 characters"},
        {"masks that are only commas", head + "masks = , ,\n",
         "r.ini:4: masks needs at least one mask"},
        {"line numbers count CRLF lines", "[r]\r\nincoming = C:\\in\r\nbatch = x\r\n",
         "r.ini:3: batch takes a number from 1 to 65535"},
        {"no routes at all", "; nothing\n\n", "r.ini: no routes; a route starts with [name]"},
        {"an empty file", "", "r.ini: no routes; a route starts with [name]"},
    };
    for (const BadFile& c : cases) {
        // Fresh for each case, so that a message left by the case before cannot pass for this one.
        std::vector<Route> routes;
        std::string error;
        EXPECT_FALSE(ParseRoutesText(c.text, "r.ini", routes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}
