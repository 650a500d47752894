// CopyFileExt2 on real directories: copies, checks and their order, refusals, and the
// faults that must end a transfer cleanly.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/exports.h"
#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/disk.h"
#include "platform/faults.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "support/placement_watch.h"
#include "support/scratch.h"
#include "support/small_drive_lock.h"
#include "transfer/copy_file_ext2.h"
#include "transfer/temp_names.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

const uint32_t kTime = DosTime(2021, 6, 15, 10, 20, 30);
const std::string kStartDir = "C:\\start\\";

struct CopyExt2 : ::testing::Test {
    ScratchDir root;
    std::string src = root.MakeSubdir("src");
    std::string dst = root.MakeSubdir("dst");
    std::string arc = root.MakeSubdir("arc");
    std::string tmp = root.MakeSubdir("tmp");
    TFileInstance inst;
    std::vector<uint8_t> data = RandomBytes(100000, 7);

    void SetUp() override {
        platform::ResetFaults();
        inst.CurrentDir = kStartDir;
        inst.ArcName = "old arc name";
        inst.ArcFileName = "old arc file";
        inst.LastError = "old error";
        WriteFile(src + "a.txt", data);
    }
    void TearDown() override { platform::ResetFaults(); }

    TransferArgs Args(bool second = true, bool staged = false) const {
        TransferArgs a;
        a.SourceDir = src;
        a.DestDir = dst;
        a.SecondDir = second ? arc : "";
        a.TempDir = staged ? tmp : "";
        a.Rec = MakeRec("a.txt", static_cast<int32_t>(data.size()), kTime);
        return a;
    }
    // A failed transfer: the message, the source as it was, no copy anywhere, and
    // CurrentDir back where it was.
    void ExpectCleanFailure(const TransferArgs& a, const std::string& message) {
        inst.CurrentDir = kStartDir;
        EXPECT_FALSE(CopyFileExt2(inst, a));
        EXPECT_EQ(inst.LastError.str(), message);
        EXPECT_EQ(ReadAll(src + "a.txt"), data);
        EXPECT_EQ(FileNames(dst), std::vector<std::string>{});
        EXPECT_EQ(FileNames(arc), std::vector<std::string>{});
        EXPECT_EQ(FileNames(tmp), std::vector<std::string>{});
        EXPECT_EQ(FileNames(tmp + std::string(TempFolder)), std::vector<std::string>{});
        EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
        EXPECT_EQ(inst.ArcFileName, "");
    }
};

std::string DirMissing(const std::string& dir) {
    return "Каталог \"" + dir + "\" не найден.";
}

std::string NoRoom(const std::string& dir, const std::string& letter) {
    return std::string(msg::FreeSpaceLead) + dir + msg::FreeSpaceDrive + letter +
           msg::FreeSpaceTail;
}

}  // namespace

TEST_F(CopyExt2, CopiesAndDatesBothCopiesReadingEachBlockOnce) {
    struct Case { size_t size; int reads; } cases[] = {
        {0, 1}, {1, 1}, {65534, 1}, {65535, 2}, {65536, 2}, {131070, 3}, {200000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        data = RandomBytes(c.size, static_cast<uint32_t>(c.size));
        WriteFile(src + "a.txt", data);
        platform::DeletePath(dst + "a.txt");
        platform::DeletePath(arc + "a.txt");
        inst.CurrentDir = kStartDir;
        inst.LastError = "old error";
        platform::ResetFaults();
        ASSERT_TRUE(CopyFileExt2(inst, Args()));
        EXPECT_EQ(platform::CallCount(Call::ReadFile), c.reads);
        for (const std::string& copy : {dst + "a.txt", arc + "a.txt"}) {
            EXPECT_EQ(ReadAll(copy), data) << copy;
            EXPECT_EQ(DateOf(copy), kTime) << copy;
        }
        EXPECT_EQ(ReadAll(src + "a.txt"), data);
        EXPECT_EQ(inst.LastError.str(), "");
        EXPECT_EQ(inst.ArcName.str(), arc);
        EXPECT_EQ(inst.ArcFileName, "a.txt");
        EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
    }
}

TEST_F(CopyExt2, AMoveWithoutSecondCopyDeletesTheSourceAndClearsTheArchiveFields) {
    TransferArgs a = Args(false);
    a.DeleteSource = true;
    ASSERT_TRUE(CopyFileExt2(inst, a));
    EXPECT_FALSE(Exists(src + "a.txt"));
    EXPECT_EQ(ReadAll(dst + "a.txt"), data);
    EXPECT_EQ(inst.ArcName.str(), "");
    EXPECT_EQ(inst.ArcFileName, "");
}

TEST_F(CopyExt2, StagedCopyIsComparedAndMovedIntoPlace) {
    WriteFile(tmp + "a.txt", "left over by an earlier transfer");
    const std::string found = "a different file of the same name";
    WriteFile(dst + "a.txt", found);
    TransferArgs a = Args(true, true);
    a.DestDubl = true;
    a.DeleteSource = true;
    ASSERT_TRUE(CopyFileExt2(inst, a)) << inst.LastError.str();
    EXPECT_EQ(FileNames(tmp), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(dst + "a.txt"), std::vector<uint8_t>(found.begin(), found.end()));
    EXPECT_EQ(ReadAll(dst + "a.txu"), data);
    EXPECT_EQ(DateOf(dst + "a.txu"), kTime);
    EXPECT_EQ(ReadAll(arc + "a.txt"), data);
    EXPECT_FALSE(Exists(src + "a.txt"));
    EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
}

TEST_F(CopyExt2, AStagingDirectoryThatIsAnotherDirectoryDeletesNoFileOfIt) {
    // A leftover staged copy is deleted; the source or a destination's file never is.
    const std::vector<uint8_t> kept = RandomBytes(500, 3);
    WriteFile(dst + "a.txt", kept);
    WriteFile(arc + "a.txt", kept);
    for (const std::string* stage : {&src, &dst, &arc}) {
        SCOPED_TRACE(*stage);
        TransferArgs a = Args(true, true);
        a.TempDir = *stage;
        EXPECT_FALSE(CopyFileExt2(inst, a));
        EXPECT_EQ(ReadAll(src + "a.txt"), data);
        EXPECT_EQ(ReadAll(dst + "a.txt"), kept);
        EXPECT_EQ(ReadAll(arc + "a.txt"), kept);
    }
}

TEST_F(CopyExt2, ARefusedOrFailedPlacementRemovesEveryCopy) {
    // The destination holds another file of the name: the staged copy and the second
    // copy go.
    WriteFile(dst + "a.txt", "another file");
    TransferArgs a = Args(true, true);
    a.DeleteSource = true;
    inst.CurrentDir = kStartDir;
    EXPECT_FALSE(CopyFileExt2(inst, a));
    EXPECT_EQ(inst.LastError.str(),
              "Файл назначения " + dst + "a.txt" + " существует и отличается по размеру");
    EXPECT_EQ(FileNames(dst), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(FileNames(arc), std::vector<std::string>{});
    EXPECT_EQ(FileNames(tmp), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(src + "a.txt"), data);
    EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
    EXPECT_EQ(inst.ArcName.str(), arc);  // the second comparison had accepted

    // A directory takes the name just before the staged copy is renamed there.
    platform::DeletePath(dst + "a.txt");
    std::string taken = dst + "a.txt";
    PlacementWatch watch(
        [](void* path) { platform::MakeDirectory(*static_cast<std::string*>(path)); }, &taken);
    ExpectCleanFailure(a, msg::MoveFailed2 + (tmp + "a.txt") + msg::MoveTo + (dst + "a.txt"));
}

TEST_F(CopyExt2, TheSecondCopyAloneGetsARewrittenName) {
    WriteFile(arc + "a.txt", "an older archive copy");
    TransferArgs a = Args();
    a.SecondDubl = true;
    ASSERT_TRUE(CopyFileExt2(inst, a)) << inst.LastError.str();
    EXPECT_EQ(ReadAll(dst + "a.txt"), data);
    EXPECT_EQ(ReadAll(arc + "a.txu"), data);
    EXPECT_EQ(DateOf(arc + "a.txu"), kTime);
    EXPECT_EQ(FileNames(dst), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(inst.ArcName.str(), arc);
    EXPECT_EQ(inst.ArcFileName, "a.txu");
}

TEST_F(CopyExt2, ChecksBeforeTheSourceIsFoundChangeNothingButTheMessage) {
    const std::string gone = root.path() + "gone\\";
    struct Case {
        const char* what;
        TransferArgs args;
        std::string message;
    } cases[] = {
        {"source and staging missing: the last one is named",
         [&] { auto a = Args(true, true); a.SourceDir = gone + "s\\"; a.TempDir = gone + "t\\"; return a; }(),
         DirMissing(gone + "t\\")},
        {"second directory missing, its path read as text, not as a format",
         [&] { auto a = Args(); a.SecondDir = gone + "%s%n%x\\"; return a; }(),
         DirMissing(gone + "%s%n%x\\")},
        {"empty source directory",
         [&] { auto a = Args(); a.SourceDir = ""; return a; }(), DirMissing("")},
        {"empty destination directory",
         [&] { auto a = Args(); a.DestDir = ""; return a; }(), DirMissing("")},
        {"no source file",
         [&] { auto a = Args(); SetRecName(a.Rec, "b.txt"); return a; }(),
         "Исходный файл " + src + "b.txt не найден."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inst.CurrentDir = kStartDir;
        EXPECT_FALSE(CopyFileExt2(inst, c.args));
        EXPECT_EQ(inst.LastError.str(), c.message);
        EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
        EXPECT_EQ(inst.ArcName.str(), "old arc name");
        EXPECT_EQ(inst.ArcFileName, "old arc file");
        EXPECT_EQ(FileNames(dst), std::vector<std::string>{});
    }
}

TEST_F(CopyExt2, ChecksOnAFullDrive) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir full(SmallDrive());
    const int64_t free = platform::FreeBytes("S:\\");
    WriteFile(full / "filler", std::vector<uint8_t>(static_cast<size_t>(free - 100000)));
    TransferArgs a = Args();
    a.DestDir = full.path();

    // The directories come before the free space.
    a.SecondDir = root.path() + "gone\\";
    EXPECT_FALSE(CopyFileExt2(inst, a));
    EXPECT_EQ(inst.LastError.str(), DirMissing(a.SecondDir));
    // The free space comes before the source.
    a.SecondDir = arc;
    SetRecName(a.Rec, "missing.txt");
    EXPECT_FALSE(CopyFileExt2(inst, a));
    EXPECT_EQ(inst.LastError.str(), NoRoom(full.path(), "S"));
    EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
}

TEST_F(CopyExt2, AFullDiskEndsTheTransferWithNoCopyLeft) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir drive(SmallDrive());
    data = RandomBytes(3 * 1024 * 1024, 3);  // more than the whole drive
    WriteFile(src + "a.txt", data);

    // The drive of the second copy is not tested for room: it fills during the copy.
    TransferArgs a = Args();
    a.SecondDir = drive.path();
    ExpectCleanFailure(a, msg::WriteFailed + (drive / "a.txt"));
    EXPECT_EQ(FileNames(drive.path()), std::vector<std::string>{});

    // A record that understates the size passes the test and fills the main drive.
    a = Args(false);
    a.DestDir = drive.path();
    a.Rec.Size = 10;
    ExpectCleanFailure(a, msg::WriteFailed + (drive / "a.txt"));
    EXPECT_EQ(FileNames(drive.path()), std::vector<std::string>{});
}

TEST_F(CopyExt2, RefusedComparisonsCreateNothing) {
    struct Case {
        const char* what;
        std::string existing;  // directory that holds a different a.txt
        std::string sizeMessageTarget;
    } cases[] = {{"main", dst, dst + "a.txt"}, {"second", arc, arc + "a.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.existing + "a.txt", "short");
        inst.CurrentDir = kStartDir;
        EXPECT_FALSE(CopyFileExt2(inst, Args()));
        EXPECT_EQ(inst.LastError.str(), "Файл назначения " + c.sizeMessageTarget +
                                            " существует и отличается по размеру");
        EXPECT_EQ(FileNames(dst).size() + FileNames(arc).size(), 1u);  // only the one found
        EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
        platform::DeletePath(c.existing + "a.txt");
    }
}

// A move into DestDir alone compares a file found there only at the rename into place.
// When the copy fails first, the comparison's refusal still answers, as it does when it
// comes before the copy; with DestDubl nothing is refused and the write failure stands.
TEST_F(CopyExt2, ARefusedComparisonAnswersBeforeAFailureOfTheCopy) {
    for (const bool dubl : {false, true}) {
        SCOPED_TRACE(dubl ? "duplicates kept" : "refused");
        WriteFile(dst + "a.txt", "short");
        TransferArgs a = Args(false);
        a.DeleteSource = true;
        a.DestDubl = dubl;
        platform::ResetFaults();
        platform::FailCall(Call::WriteFile, 1, 112);
        EXPECT_FALSE(CopyFileExt2(inst, a));
        platform::ResetFaults();
        EXPECT_EQ(inst.LastError.str(),
                  dubl ? msg::WriteFailed + (dst + "a.txt")
                       : "Файл назначения " + dst + "a.txt" + " существует и отличается по размеру");
        EXPECT_EQ(ReadAll(src + "a.txt"), data);
        EXPECT_EQ(FileNames(dst), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(FileNames(dst + ".carrylib-tmp\\"), std::vector<std::string>{});
        platform::DeletePath(dst + "a.txt");
    }
}

TEST_F(CopyExt2, OpenFailures) {
    {
        // Held by another program: no target is created, since the source opens first.
        FileHolder holder(src + "a.txt", "r", "rw");
        ASSERT_TRUE(holder.holding());
        ExpectCleanFailure(Args(), msg::OpenFailed2 + (src + "a.txt"));
    }
    // The second target cannot be created (a directory of that name): the main goes.
    root.MakeSubdir("arc\\a.txt");
    EXPECT_FALSE(CopyFileExt2(inst, Args()));
    EXPECT_EQ(inst.LastError.str(), msg::CreateFailed2 + (arc + "a.txt"));
    EXPECT_EQ(FileNames(dst), std::vector<std::string>{});
    platform::RemoveDirectoryPath(arc + "a.txt");

    // Both copies aimed at one path: the second create finds the first and replaces
    // nothing.
    TransferArgs a = Args();
    a.SecondDir = dst;
    ExpectCleanFailure(a, msg::CreateFailed2 + (dst + "a.txt"));

    // A staged copy left over that cannot be deleted is never replaced, and is not in the
    // way: the new staged copy is written under a temporary name.
    WriteFile(tmp + "a.txt", "left over");
    platform::ResetFaults();
    platform::FailCall(Call::DeleteFileA, 1, 5);
    EXPECT_TRUE(CopyFileExt2(inst, Args(true, true))) << inst.LastError.str();
    const std::string leftOver = "left over";
    EXPECT_EQ(ReadAll(tmp + "a.txt"), std::vector<uint8_t>(leftOver.begin(), leftOver.end()));
    EXPECT_EQ(ReadAll(dst + "a.txt"), data);
    EXPECT_EQ(ReadAll(arc + "a.txt"), data);
}

TEST_F(CopyExt2, FaultsDuringTheCopyLeaveNoCopy) {
    const std::string srcPath = src + "a.txt";
    struct Case {
        const char* what;
        void (*arm)();
        bool staged;
        std::string message;
        bool move = true;
    } cases[] = {
        {"read fails", [] { platform::FailCall(Call::ReadFile, 2, 23); }, false,
         msg::ReadFailed + srcPath},
        {"short write, main", [] { platform::ShortenWrite(1, 100); }, false,
         msg::WriteFailed + (dst + "a.txt")},
        {"write fails, second", [] { platform::FailCall(Call::WriteFile, 2, 112); }, false,
         msg::WriteFailed + (arc + "a.txt")},
        {"no buffer", [] { platform::FailCall(Call::HeapAlloc, 1, 8); }, false, msg::NoMemory},
        // A copy closes its targets before it answers; a move closes them only once its
        // source is gone, when they are written out and stay whatever the close says.
        {"close fails, copy", [] { platform::FailCall(Call::CloseHandle, 1, 112); }, false,
         msg::WriteFailed + (dst + "a.txt"), false},
        {"dating refused", [] { platform::FailCall(Call::SetFileTime, 2, 5); }, false,
         msg::DateFailed + (arc + "a.txt")},
        {"dating refused, staged", [] { platform::FailCall(Call::SetFileTime, 1, 5); }, true,
         msg::DateFailed + (tmp + "a.txt")},
        // No right to delete: the open with delete access is refused, the source is
        // opened without it, and its deletion by path fails.
        {"source cannot be deleted",
         [] {
             platform::FailCall(Call::CreateFileA, 1, 5);
             platform::FailCall(Call::DeleteFileA, 1, 5);
         },
         false, msg::DeleteSourceFailed + srcPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ResetFaults();
        c.arm();
        TransferArgs a = Args(true, c.staged);
        a.DeleteSource = c.move;
        ExpectCleanFailure(a, c.message);
    }
}

namespace {

// Another program that opens the copies for reading (allowing others to read), as a
// consumer polling the destination does, and keeps what it opened.
struct CopyReader {
    std::vector<std::string> paths;
    std::vector<platform::File> held;
};

void ReadCopies(void* context) {
    auto* reader = static_cast<CopyReader*>(context);
    for (const std::string& path : reader->paths) {
        platform::File f = platform::File::Open(path, platform::Access::Read,
                                                platform::ShareRead,
                                                platform::Disposition::OpenExisting);
        if (f.IsOpen()) reader->held.push_back(std::move(f));
    }
}

}  // namespace

// A move that fails after its copies are complete leaves none that another program could
// keep alive: every finished copy stays open with no sharing until the source is gone,
// and a failure discards it through its handle. The reader tries its opens at the first
// deletion by path that the call makes, the moment a copy closed too early would be open
// to it.
TEST_F(CopyExt2, AFailedMoveLeavesNoCopyThatAReaderCouldKeep) {
    std::vector<uint8_t> other = data;
    other[500] ^= 0x77;
    struct Case {
        const char* what;
        bool staged;
        bool otherInDest;  // DestDir holds a file of the name, equal size, other bytes
        bool undeletable;  // the source can be deleted neither through its handle nor by path
        std::string message;
    } cases[] = {
        {"the source cannot be deleted", false, false, true,
         msg::DeleteSourceFailed + (src + "a.txt")},
        {"staged, the source cannot be deleted", true, false, true,
         msg::DeleteSourceFailed + (src + "a.txt")},
        {"the staged copy is refused", true, true, false,
         msg::CompareLead + (dst + "a.txt") + msg::CompareContentDiffers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : FileNames(dst)) platform::DeletePath(dst + name);
        if (c.otherInDest) WriteFile(dst + "a.txt", other);
        platform::ResetFaults();
        // The copies, not the file found in DestDir.
        CopyReader reader{{arc + "a.txt"}, {}};
        if (!c.otherInDest) reader.paths.push_back(dst + "a.txt");
        if (c.undeletable) {
            platform::FailCall(Call::CreateFileA, 1, 5);  // the open with delete access
            platform::FailCall(Call::DeleteFileA, 1, 5);
        }
        platform::BeforeCall(Call::DeleteFileA, 1, ReadCopies, &reader);
        TransferArgs a = Args(true, c.staged);
        a.DeleteSource = true;
        EXPECT_FALSE(CopyFileExt2(inst, a));
        EXPECT_EQ(inst.LastError.str(), c.message);
        EXPECT_EQ(reader.held.size(), 0u) << "a copy was open to another program";
        reader.held.clear();
        platform::ResetFaults();
        EXPECT_EQ(ReadAll(src + "a.txt"), data);
        EXPECT_EQ(FileNames(dst), c.otherInDest ? std::vector<std::string>{"a.txt"}
                                                : std::vector<std::string>{});
        EXPECT_EQ(FileNames(arc), std::vector<std::string>{});
        EXPECT_EQ(FileNames(tmp), std::vector<std::string>{});
    }
}

TEST_F(CopyExt2, ThroughTheExport) {
    const int32_t key = 0x5EC0;
    ASSERT_EQ(carrylib_InitFileLib(key, 10), 1);
    const TransferArgs a = Args();
    CarryString s = Str(a.SourceDir), d = Str(a.DestDir), sd = Str(a.SecondDir), t = Str("");
    EXPECT_EQ(carrylib_CopyFileExt2(key + 1, &s, &d, &sd, a.Rec, &t, 0, 0, 0), 0);
    EXPECT_EQ(FileNames(dst), std::vector<std::string>{});
    // Only the low byte of a flag counts: 0x100 is clear.
    EXPECT_EQ(carrylib_CopyFileExt2(key, &s, &d, &sd, a.Rec, &t, 0x100, 0, 0), 1);
    EXPECT_EQ(ReadAll(dst + "a.txt"), data);
    EXPECT_TRUE(Exists(src + "a.txt"));
    CarryString out{};
    carrylib_GetArcName(&out, key);
    EXPECT_EQ(Text(out), arc);
    carrylib_GetArcFileName(&out, key);
    EXPECT_EQ(Text(out), "a.txt");
    carrylib_GetCopyFileErr(&out, key);
    EXPECT_EQ(Text(out), "");
    carrylib_CloseFileLib(key);
}

// A record time that names no moment (the 0 of a file dated before 1980) gives both copies
// the source's own last-write time.
TEST_F(CopyExt2, ARecordTimeThatNamesNoMomentGivesTheCopiesTheSourcesOwnTime) {
    const platform::FileTime kOld{118153296000000000ull};  // 1975-06-01 12:00 UTC
    for (bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged" : "direct");
        WriteFile(src + "a.txt", data);
        {
            platform::File f = platform::File::Open(src + "a.txt", platform::Access::Write,
                                                    platform::ShareNone,
                                                    platform::Disposition::OpenExisting);
            ASSERT_TRUE(f.SetLastWrite(kOld));
        }
        TransferArgs a = Args(true, staged);
        a.Rec.Time = 0;
        a.DeleteSource = true;
        ASSERT_TRUE(CopyFileExt2(inst, a)) << inst.LastError.str();
        for (const std::string& copy : {dst + "a.txt", arc + "a.txt"}) {
            platform::File f = platform::File::Open(copy, platform::Access::Read,
                                                    platform::ShareRead,
                                                    platform::Disposition::OpenExisting);
            platform::FileTime t;
            ASSERT_TRUE(f.LastWrite(t)) << copy;
            EXPECT_EQ(t.ticks, kOld.ticks) << copy;
            f.Close();
            EXPECT_EQ(ReadAll(copy), data) << copy;
            platform::DeletePath(copy);
        }
        EXPECT_FALSE(Exists(src + "a.txt"));
    }
}

// An identical file (equal size and CRC-32) found in a destination is this file delivered
// already: nothing is written there, the other destination is served, and a move deletes
// its source. So a transfer cut short after its copies were made completes when run again.
TEST_F(CopyExt2, AnIdenticalFileFoundIsTheCopyDeliveredAlready) {
    const uint32_t kFoundTime = DosTime(2020, 5, 5, 5, 5, 6);
    enum Where { InMain, InSecond, InBoth };
    for (Where where : {InMain, InSecond, InBoth})
        for (bool staged : {false, true})
            for (bool move : {false, true}) {
                SCOPED_TRACE(testing::Message() << "where " << where << (staged ? ", staged" : "")
                                                << (move ? ", move" : ""));
                WriteFile(src + "a.txt", data);
                for (const std::string& dir : {dst, arc}) platform::DeletePath(dir + "a.txt");
                std::vector<std::string> found;
                if (where != InSecond) found.push_back(dst + "a.txt");
                if (where != InMain) found.push_back(arc + "a.txt");
                for (const std::string& path : found) {
                    WriteFile(path, data);
                    platform::File f = platform::File::Open(path, platform::Access::Write,
                                                            platform::ShareNone,
                                                            platform::Disposition::OpenExisting);
                    ASSERT_TRUE(f.SetLastWriteDos(kFoundTime));
                }
                TransferArgs a = Args(true, staged);
                a.DeleteSource = move;
                inst.CurrentDir = kStartDir;
                ASSERT_TRUE(CopyFileExt2(inst, a)) << inst.LastError.str();
                for (const std::string& path : {dst + "a.txt", arc + "a.txt"}) {
                    const bool wasFound =
                        std::find(found.begin(), found.end(), path) != found.end();
                    EXPECT_EQ(ReadAll(path), data) << path;
                    EXPECT_EQ(DateOf(path), wasFound ? kFoundTime : kTime) << path;
                }
                EXPECT_EQ(FileNames(dst), std::vector<std::string>{"a.txt"});
                EXPECT_EQ(FileNames(arc), std::vector<std::string>{"a.txt"});
                EXPECT_EQ(FileNames(tmp), std::vector<std::string>{});
                EXPECT_EQ(Exists(src + "a.txt"), !move);
                EXPECT_EQ(inst.LastError.str(), "");
                EXPECT_EQ(inst.ArcName.str(), arc);
                EXPECT_EQ(inst.ArcFileName, "a.txt");
                EXPECT_EQ(inst.CurrentDir.str(), kStartDir);
            }
}

// A CRC-32 match is no proof: before a file found is taken for this file delivered, the
// two are compared byte by byte, in a copy as in a move, and a file that differs is
// treated as a content that differs: refused, or written beside under a new name.
TEST_F(CopyExt2, ACrcMatchThatDiffersByteByByteIsNoDeliveredCopy) {
    // A multiple of the CRC polynomial added into the bytes keeps size and CRC-32.
    std::vector<uint8_t> twin = data;
    const uint8_t kPolynomial[] = {0x41, 0x06, 0x71, 0xDB, 0x01};
    for (size_t i = 0; i < sizeof kPolynomial; ++i) twin[1000 + i] ^= kPolynomial[i];
    ASSERT_NE(twin, data);
    ASSERT_EQ(platform::Crc32(twin.data(), twin.size()), platform::Crc32(data.data(), data.size()));
    const std::string differs = "Файл назначения " + dst + "a.txt" + " существует и отличается содержимым";
    struct Case {
        const char* what;
        bool move, dubl, staged;
        bool ok;
        std::string message;
        std::vector<std::string> destFiles;
    } cases[] = {
        {"copy, flag clear: refused", false, false, false, false, differs, {"a.txt"}},
        {"copy, flag set: written beside", false, true, false, true, "", {"a.txt", "a.txu"}},
        {"staged copy, flag clear: refused", false, false, true, false, differs, {"a.txt"}},
        {"staged copy, flag set: written beside", false, true, true, true, "", {"a.txt", "a.txu"}},
        {"move, flag clear: refused", true, false, false, false, differs, {"a.txt"}},
        {"move, flag set: written beside", true, true, false, true, "", {"a.txt", "a.txu"}},
        {"staged move, flag clear: refused", true, false, true, false, differs, {"a.txt"}},
        {"staged move, flag set: written beside", true, true, true, true, "", {"a.txt", "a.txu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(src + "a.txt", data);
        for (const std::string& name : FileNames(dst)) platform::DeletePath(dst + name);
        WriteFile(dst + "a.txt", twin);
        TransferArgs a = Args(false, c.staged);
        a.DeleteSource = c.move;
        a.DestDubl = c.dubl;
        EXPECT_EQ(CopyFileExt2(inst, a), c.ok);
        EXPECT_EQ(inst.LastError.str(), c.message);
        EXPECT_EQ(ReadAll(dst + "a.txt"), twin);  // the file found is never touched
        EXPECT_EQ(FileNames(dst), c.destFiles);
        if (c.destFiles.size() == 2) {
            EXPECT_EQ(ReadAll(dst + "a.txu"), data);
        }
        EXPECT_EQ(Exists(src + "a.txt"), !(c.ok && c.move));
        EXPECT_EQ(FileNames(tmp), std::vector<std::string>{});
    }
}
