// carry watch --dry-run and carry --dry-run, end to end: one poll of each route (one drain)
// listed, file by file, with what it would do, and every directory left as it was.
#include <map>
#include <string>
#include <vector>

#include "carry/carry_watch.h"
#include "platform/host/host_files.h"
#include "platform/listing.h"
#include "support/tree.h"

using namespace carry::test;
using namespace carry::test::watch;

namespace {

const std::string kChinese = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
const std::string kLong = "a_name_longer_than_thirty_characters.txt";

// Every directory under `root` (with its backslash), sub-directories included.
void Directories(const std::string& root, std::vector<std::string>& dirs) {
    std::vector<std::string> found;
    {
        carry::platform::DirListing listing(root + "*");
        carry::platform::DirEntry e;
        while (listing.Next(e))
            if (e.IsDirectory() && e.name != "." && e.name != "..") found.push_back(root + e.name + "\\");
    }
    for (const std::string& dir : found) {
        dirs.push_back(dir);
        Directories(dir, dirs);
    }
}

// What the disk holds under the scratch directory: every directory, every file's bytes
// and date (a sparse file too large to read by its listed size and time), and the names
// that the ANSI calls cannot reach.
struct DiskState {
    std::vector<std::string> dirs;
    std::map<std::string, Tree> files;  // by directory, the files small enough to read
    std::map<std::string, std::vector<std::string>> listed;  // by directory: name size time
    bool operator==(const DiskState&) const = default;
};

DiskState StateOf(const std::string& root) {
    DiskState state;
    state.dirs.push_back(root);
    Directories(root, state.dirs);
    for (const std::string& dir : state.dirs) {
        for (const carry::host::ListedName& n : carry::host::ListFileNames(dir, {"*"})) {
            state.listed[dir].push_back(n.utf8 + " " + std::to_string(n.size) + " " +
                                        std::to_string(n.lastWrite));
            if (n.ansiHolds && n.size < (1u << 20))
                state.files[dir][n.ansi] = FileState{ReadAll(dir + n.ansi), DateOf(dir + n.ansi)};
        }
    }
    return state;
}

std::string RunCarry(const std::string& args, const std::string& scratchDir, uint32_t& code) {
    const std::string output = scratchDir + "..\\dry-run-output.txt";
    ChildProcess carry;
    code = 0xFFFFFFFF;
    if (!carry.Start(Quoted(CarryExe()) + " " + args, output) ||
        !carry.Wait(static_cast<uint32_t>(kStartLimit * 1000)))
        return {};
    code = carry.ExitCode();
    const std::string text = ReadText(output);
    carry::platform::DeletePath(output);
    return text;
}

}  // namespace

// Each kind of file a poll meets, on three routes: one with a settle time and the default
// exclude masks, one whose destination lacks room for a file, one whose destination is
// missing. The watch's log, status file and a stop file left from an earlier run are
// neither made nor taken away.
TEST(DryRun, ListsWhatEachRouteWouldDoWithEachFileAndChangesNothing) {
    ScratchDir parent;
    const std::string root = parent.MakeSubdir("tree");
    ScratchDir scratch(root);
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    const std::string bigIn = scratch.MakeSubdir("bigin"), bigOut = scratch.MakeSubdir("bigout");
    const std::string lostIn = scratch.MakeSubdir("lostin"), gone = scratch / "gone\\";
    PutFile(in + "old.txt", {{'o', 'l', 'd'}, DosTime(2020, 1, 2, 3, 4, 6)});
    WriteFile(in + "fresh.txt", "just written");
    WriteFile(in + "part.tmp", "in progress");
    WriteFile(in + kLong, "long");
    ASSERT_TRUE(carry::host::WriteFileNamedInUtf8(in, kChinese, "c"));
    WriteFile(out + "OLD.TXT", "the destination's own");
    WriteFile(bigIn + "small.dat", "fits");
    WriteFile(bigIn + "zbig.dat", "");  // after small.dat in the listing
    const int64_t free = carry::host::FreeBytesAt(bigOut);
    ASSERT_GT(free, 0);
    const uint64_t big = static_cast<uint64_t>(free) + (uint64_t{1} << 30);
    ASSERT_TRUE(carry::host::SetFileLength(bigIn + "zbig.dat", big)) << "a sparse file of " << big;
    WriteFile(lostIn + "waits.txt", "for its destination");
    const std::string routes = scratch / "routes.ini";
    WriteFile(routes, "status = " + scratch / "status.prom" + "\n" +
                          RouteSection("r", in, out, "settle = 30\nmove = yes") +
                          RouteSection("big", bigIn, bigOut, "settle = 0") +
                          RouteSection("lost", lostIn, gone, "settle = 0"));
    WriteFile(routes + ".stop", "");  // left from an earlier run
    const DiskState before = StateOf(root);

    uint32_t code = 0;
    const std::string output = RunCarry("watch --dry-run --routes " + Quoted(routes) + " --log " +
                                            Quoted(scratch / "watch.log"),
                                        scratch.path(), code);
    EXPECT_EQ(code, 0u) << output;
    EXPECT_TRUE(StateOf(root) == before) << output;
    const std::vector<std::string> expected = {
        "dry-run wait-settle route=r name=fresh.txt size=12 reason=\"last written ",
        "dry-run deliver route=r name=old.txt size=3 move-to=" + out +
            " note=\"the destination holds the name: the library refuses it unless it is this "
            "very file\"",
        "dry-run exclude route=r name=part.tmp size=11 reason=\"matches an exclude mask",
        "dry-run refuse route=r name=" + kLong + " size=4 reason=\"longer than the 30 characters "
            "of a record; left where it is\"",
        "dry-run refuse route=r name=" + kChinese + " size=1 reason=\"cannot be named in the ANSI "
            "code page; left where it is\"",
        "dry run of route r: 5 files, 1 deliver, 1 wait-settle, 1 exclude, 2 refuse; nothing was "
            "changed",
        "dry-run deliver route=big name=small.dat size=4 copy-to=" + bigOut,
        "dry-run wait-room route=big name=zbig.dat size=" + std::to_string(big) + " reason=\"no room in " +
            bigOut + ": ",
        "dry-run missing route=lost destination=" + gone + " reason=\"directory not found; the "
            "route would pause\"",
        "dry-run paused route=lost name=waits.txt size=19 reason=\"a directory it goes into is "
            "missing\"",
    };
    for (const std::string& line : expected)
        EXPECT_EQ(LinesWith(output, line).size(), 1u) << line << "\n" << output;
    EXPECT_TRUE(carry::host::FileNamedInUtf8Exists(in, kChinese));

    // The one-shot drain takes what the library sees: no settle time, no exclude masks.
    // (A quote after a backslash would be taken as part of the argument.)
    const auto bare = [](const std::string& dir) { return Quoted(dir.substr(0, dir.size() - 1)); };
    const std::string drain =
        RunCarry("--dry-run --move " + bare(in) + " " + bare(out), scratch.path(), code);
    EXPECT_EQ(code, 0u) << drain;
    EXPECT_TRUE(StateOf(root) == before) << drain;
    for (const std::string& line :
         {"dry-run deliver name=fresh.txt size=12 move-to=" + out,
          "dry-run deliver name=part.tmp size=11 move-to=" + out,
          "dry-run refuse name=" + kLong + " size=4 ",
          std::string("dry run: 5 files, 3 deliver, 2 refuse; nothing was changed")})
        EXPECT_EQ(LinesWith(drain, line).size(), 1u) << line << "\n" << drain;
    ASSERT_TRUE(carry::host::SetFileLength(bigIn + "zbig.dat", 0));  // gives the space back
}
