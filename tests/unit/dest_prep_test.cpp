// Destination preparation: free space, the duplicates prefix, directories, unique names.
#include <gtest/gtest.h>

#include "frame/messages.h"
#include "platform/disk.h"
#include "platform/faults.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/scratch.h"
#include "support/small_drive_lock.h"
#include "transfer/dest_prep.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

std::string FreeSpaceText(const std::string& dir, const std::string& letter) {
    return std::string(msg::FreeSpaceLead) + dir + msg::FreeSpaceDrive + letter +
           msg::FreeSpaceTail;
}

struct DestPrep : ::testing::Test {
    TFileInstance inst;
    void SetUp() override { platform::ResetFaults(); }
    void TearDown() override { platform::ResetFaults(); }
};

}  // namespace

TEST_F(DestPrep, FreeSpaceBoundaryOnTheSmallDrive) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir dir(SmallDrive());
    const int64_t free = platform::FreeBytes("S:\\");
    ASSERT_GT(free, FreeSpaceReserve + 1);
    // A lower-case path queries drive S and names it in capitals; the path stays as given.
    const std::string lower = "s" + dir.path().substr(1);
    const int32_t equal = static_cast<int32_t>(free - FreeSpaceReserve);
    EXPECT_FALSE(CheckFreeSpace(inst, lower, equal));
    EXPECT_EQ(inst.LastError.str(), FreeSpaceText(lower, "S"));
    inst.LastError = "before";
    EXPECT_TRUE(CheckFreeSpace(inst, lower, equal - 1));
    EXPECT_EQ(inst.LastError.str(), "before");  // a success leaves the text alone
}

TEST_F(DestPrep, FreeSpaceReadsTheSizeAsUnsigned) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    SmallDriveLock lock;
    // 0x80000000 and 0xFFFFFFFF are sizes of 2 GiB and 4 GiB - 1, not negative numbers:
    // a 2 MiB drive has no room for them.
    for (int32_t size : {INT32_MIN, -1, -256000}) {
        inst.LastError.clear();
        EXPECT_FALSE(CheckFreeSpace(inst, "S:\\", size)) << size;
        EXPECT_EQ(inst.LastError.str(), FreeSpaceText("S:\\", "S")) << size;
    }
}

TEST_F(DestPrep, FreeSpaceRefusesWhatCannotBeQueried) {
    struct Case { std::string dir, letter; } cases[] = {
        {"\\\\server\\share\\", "\\"},  // a network path: its backslash stands as the letter
        {"", ""},                       // no letter at all
    };
    for (const auto& c : cases) {
        inst.LastError.clear();
        EXPECT_FALSE(CheckFreeSpace(inst, c.dir, 0)) << c.dir;
        EXPECT_EQ(inst.LastError.str(), FreeSpaceText(c.dir, c.letter)) << c.dir;
    }
    // A failed query of a real drive counts as no room.
    platform::FailCall(Call::GetDiskFreeSpaceExA, 1, 21);
    EXPECT_FALSE(CheckFreeSpace(inst, "c:\\x\\", 0));
    EXPECT_EQ(inst.LastError.str(), FreeSpaceText("c:\\x\\", "C"));
}

TEST_F(DestPrep, PrefixIsTheDirectoryWhileTheNameIsFree) {
    ScratchDir d;
    for (bool keep : {false, true}) {
        inst.LastError = "earlier";
        EXPECT_EQ(GetDestPrefix(inst, d.path(), "A.TXT", keep), d.path());
        EXPECT_EQ(inst.LastError.str(), "earlier");
    }
    EXPECT_FALSE(Exists(d / "DUBL"));
}

TEST_F(DestPrep, TakenNameIsRefusedWithoutDuplicates) {
    ScratchDir d;
    WriteFile(d / "A.TXT", "old");
    EXPECT_EQ(GetDestPrefix(inst, d.path(), "A.TXT", false), "");
    EXPECT_EQ(inst.LastError.str(), msg::TargetExists);
    EXPECT_FALSE(Exists(d / "DUBL"));
}

TEST_F(DestPrep, TakenNameIsDivertedIntoTheStampedDuplicatesFolder) {
    ScratchDir d;
    WriteFile(d / "A.TXT", "old");
    const std::string before = ExtractDigits(platform::LongTimeNow());
    const std::string prefix = GetDestPrefix(inst, d.path(), "A.TXT", true);
    const std::string after = ExtractDigits(platform::LongTimeNow());
    ASSERT_FALSE(before.empty());
    const std::string dubl = d.path() + "DUBL\\";
    EXPECT_TRUE(prefix == dubl + before + "-" || prefix == dubl + after + "-") << prefix;
    EXPECT_TRUE(platform::IsDirectory(dubl));
    const std::vector<uint8_t> old = ReadAll(d / "A.TXT");
    EXPECT_EQ(std::string(old.begin(), old.end()), "old");  // the existing file stays
    if (RussianLocale()) {
        EXPECT_EQ(before.size(), 6u);  // HH:mm:ss
    }
    // The same name again within the second: the same prefix; the stamped target is not
    // tested here (the transfer decides what to do about it).
    WriteFile(prefix + "A.TXT", "first duplicate");
    const std::string again = GetDestPrefix(inst, d.path(), "A.TXT", true);
    EXPECT_EQ(again.substr(0, dubl.size()), dubl);
}

TEST_F(DestPrep, DirectoryInsideADuplicatesFolderIsStampedEvenForAFreeName) {
    ScratchDir d;
    const std::string dir = d.MakeSubdir("DUBL");
    const std::string prefix = GetDestPrefix(inst, dir, "NEW.TXT", true);
    ASSERT_GT(prefix.size(), dir.size() + 1);
    EXPECT_EQ(prefix.substr(0, dir.size()), dir);
    const std::string stamp = prefix.substr(dir.size(), prefix.size() - dir.size() - 1);
    EXPECT_EQ(prefix.back(), '-');
    EXPECT_EQ(ExtractDigits(stamp), stamp);
}

TEST_F(DestPrep, MissingDestinationIsCreatedOnlyWhenKeepingDuplicates) {
    ScratchDir d;
    const std::string dest = d.path() + "a\\b\\c\\";
    EXPECT_EQ(GetDestPrefix(inst, dest, "X", false), dest);
    EXPECT_FALSE(Exists(d / "a"));
    EXPECT_EQ(GetDestPrefix(inst, dest, "X", true), dest);
    EXPECT_TRUE(platform::IsDirectory(dest));
}

TEST_F(DestPrep, UncreatableDuplicatesFolderRefuses) {
    ScratchDir d;
    WriteFile(d / "A.TXT", "old");
    WriteFile(d / "DUBL", "a file where the folder should be");
    inst.LastError.clear();
    EXPECT_EQ(GetDestPrefix(inst, d.path(), "A.TXT", true), "");
    EXPECT_EQ(inst.LastError.str(), msg::DublDirFailed);
    // The same text when the destination itself cannot be made.
    inst.LastError.clear();
    EXPECT_EQ(GetDestPrefix(inst, d.path() + "DUBL\\sub\\", "A.TXT", true), "");
    EXPECT_EQ(inst.LastError.str(), msg::DublDirFailed);
}

TEST_F(DestPrep, CreateDirPathMakesParentsOutermostFirst) {
    ScratchDir d;
    platform::ResetFaults();
    EXPECT_TRUE(CreateDirPath(d.path() + "a\\b\\c\\"));
    EXPECT_EQ(platform::CallCount(Call::CreateDirectoryA), 3);
    EXPECT_TRUE(platform::IsDirectory(d.path() + "a\\b\\c"));
    // Existing now: nothing more is created.
    EXPECT_TRUE(CreateDirPath(d.path() + "a\\b\\c"));
    EXPECT_EQ(platform::CallCount(Call::CreateDirectoryA), 3);
    // When the outermost creation fails, nothing inside it is tried.
    platform::ResetFaults();
    platform::FailCall(Call::CreateDirectoryA, 1, 5);
    EXPECT_FALSE(CreateDirPath(d.path() + "x\\y\\"));
    EXPECT_EQ(platform::CallCount(Call::CreateDirectoryA), 1);
    EXPECT_FALSE(Exists(d / "x"));
}

// Two instances (threads of one host, or two hosts on a share) that divert a taken name at
// once both find the duplicates folder missing; the one whose creation comes second must
// not fail its transfer.
TEST_F(DestPrep, CreateDirPathSucceedsWhenAnotherCreatesTheDirectoryFirst) {
    ScratchDir d;
    struct Race {
        std::string dir;
        bool made = false;
    } race{d.path() + "DUBL"};
    platform::ResetFaults();
    platform::BeforeCall(Call::CreateDirectoryA, 1, [](void* context) {
        Race& r = *static_cast<Race*>(context);
        r.made = platform::MakeDirectory(r.dir);  // the other's creation, in between
    }, &race);
    EXPECT_TRUE(CreateDirPath(d.path() + "DUBL\\"));
    EXPECT_TRUE(race.made);
    EXPECT_TRUE(platform::IsDirectory(d.path() + "DUBL"));
    EXPECT_EQ(platform::CallCount(Call::CreateDirectoryA), 2) << "the other's and its own";
}

TEST_F(DestPrep, CreateDirPathCases) {
    ScratchDir d;
    WriteFile(d / "FILE", "x");
    struct Case { std::string path; bool result; } cases[] = {
        {"", false},
        {"C:\\", true},
        {"C:", true},
        {d.path(), true},
        {d.path() + "FILE", false},      // a file of that name
        {d.path() + "FILE\\sub", false}, // under a file
        {"relative-name", false},        // no directory part: the empty parent fails
    };
    platform::ResetFaults();
    for (const auto& c : cases) EXPECT_EQ(CreateDirPath(c.path), c.result) << c.path;
    // Only FILE itself was tried, once for each of the two paths, and refused.
    EXPECT_EQ(platform::CallCount(Call::CreateDirectoryA), 2);
    EXPECT_FALSE(Exists("relative-name"));
}

TEST_F(DestPrep, ExtractDigitsKeepsOnlyDigits) {
    struct Case { std::string text, digits; } cases[] = {
        {"1.2.3", "123"}, {"14:35:07", "143507"}, {"2:35:07 PM", "23507"},
        {"no digits", ""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractDigits(c.text), c.digits) << c.text;
}

TEST_F(DestPrep, UniqueNameCountsFromTheEnd) {
    struct Case {
        std::string name;
        std::vector<std::string> taken;
        std::string result;
    } cases[] = {
        {"a.txt", {}, "a.txu"},
        {"file.txt", {"file.txu", "file.txv"}, "file.txw"},
        {"file.txy", {"file.txz"}, "file.tya"},  // z restarts at a, x carries into y
        {"a.tx9", {}, "a.ty0"},
        {"A.Z", {}, "B.A"},                      // the carry passes over the dot
        {"v1-2.", {}, "v1-3."},                  // a trailing dot is never counted
        {"a-", {}, "b-"},                        // nor is any other non-counting character
        // Cyrillic capitals and small letters of code page 1251 count as ranges too.
        {"ОТЧЕТ.ДОК", {}, "ОТЧЕТ.ДОЛ"},
        {"отчет.док", {}, "отчет.дол"},
        {"А.ДОЯ", {}, "А.ДПА"},                 // Я restarts at А and carries
        {"а.доя", {}, "а.дпа"},                 // я likewise, into о
        {"ЖЁ.Я", {}, "ЗЁ.А"},                  // Ё never changes, like a dot
        {"ЮZ", {}, "ЯA"},                       // a Latin carry goes into a Cyrillic place
    };
    for (const auto& c : cases) {
        ScratchDir d;
        for (const auto& t : c.taken) WriteFile(d / t, "x");
        std::string dir = d.path();
        std::string name = c.name;
        inst.LastError = "earlier";
        MakeUniqueName(inst, dir, name);
        EXPECT_EQ(dir, d.path()) << c.name;
        EXPECT_EQ(name, c.result) << c.name;
        EXPECT_EQ(name.size(), c.name.size());
        EXPECT_FALSE(Exists(d / name));
        EXPECT_EQ(inst.LastError.str(), "earlier");
    }
}

TEST_F(DestPrep, UniqueNameFailsWhenTheCounterIsExhausted) {
    ScratchDir d;
    WriteFile(d / "9.z8", "x");
    WriteFile(d / "9.z9", "x");
    // "9.z7": z8 and z9 are taken; the next step carries past the leftmost position.
    for (std::string given : {"9.z7", "", "..", "Z", "-_-", "ёЯ", "ЯZ.я"}) {
        std::string dir = d.path();
        std::string name = given;
        inst.LastError.clear();
        MakeUniqueName(inst, dir, name);
        EXPECT_EQ(dir, "") << given;
        EXPECT_EQ(inst.LastError.str(), msg::UniqueNameFailed + d.path() + given) << given;
    }
}
