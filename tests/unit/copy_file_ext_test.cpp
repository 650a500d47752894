// CopyFileExt on real files: content, dates, the up-to-date test, duplicates, staging,
// the second copy, moves, and every way a transfer can fail.
#include <gtest/gtest.h>

#include "frame/exports.h"
#include "frame/messages.h"
#include "platform/disk.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/placement_watch.h"
#include "support/scratch.h"
#include "support/small_drive_lock.h"
#include "support/tree.h"
#include "transfer/copy_file_ext.h"
#include "transfer/dest_prep.h"
#include "transfer/temp_names.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

// The seconds are even, so the value survives a round trip through the two-second steps of a DOS
// time.
const uint32_t kTime = DosTime(2021, 3, 14, 15, 9, 26);
const uint32_t kOtherTime = DosTime(2019, 7, 1, 8, 0, 0);

std::string Content(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Fixture with one source, two destinations and a staging directory, built anew for each test.
// root is declared first because the directories below it are made from it during initialisation.
// Their paths end in a backslash, so a name can be appended directly.
struct CopyExt : ::testing::Test {
    ScratchDir root;
    std::string src = root.MakeSubdir("in");
    std::string dst = root.MakeSubdir("out");
    std::string second = root.MakeSubdir("second");
    std::string temp = root.MakeSubdir("stage");
    TFileInstance inst;

    // Armed faults and call counts live outside the fixture, so they are cleared on both sides of
    // a test: one that stops at a failed ASSERT must not pass its faults on to the next.
    void SetUp() override { platform::ResetFaults(); }
    void TearDown() override { platform::ResetFaults(); }

    // Writes the source file and returns the record that describes it. The time goes into the
    // record only; the file on disk keeps the moment it was written, so a copy dated kTime shows
    // that the date came from the record.
    TFileInfoRec Put(const std::string& name, const std::vector<uint8_t>& bytes,
                     uint32_t time = kTime) {
        WriteFile(src + name, bytes);
        return MakeRec(name, static_cast<int32_t>(bytes.size()), time);
    }
    TFileInfoRec Put(const std::string& name, const std::string& text, uint32_t time = kTime) {
        return Put(name, std::vector<uint8_t>(text.begin(), text.end()), time);
    }
    // The plainest transfer: the source is kept, with no staging and no second copy. A test then
    // sets only the fields it is about.
    TransferArgs Args(const TFileInfoRec& rec) const {
        TransferArgs a;
        a.SourceDir = src;
        a.DestDir = dst;
        a.Rec = rec;
        return a;
    }
    // Asserts that the transfer failed with `message`, left the source and made nothing.
    void ExpectCleanFailure(const TransferArgs& a, const std::string& message,
                            const std::vector<std::string>& destBefore = {}) {
        // A successful call leaves an older message in place, so the text is cleared first;
        // otherwise a message from an earlier call could satisfy the comparison below.
        inst.LastError.clear();
        EXPECT_FALSE(CopyFileExt(inst, a));
        EXPECT_EQ(inst.LastError.str(), message);
        // The name is taken by its stored length, so nothing here depends on a terminating zero in
        // the record.
        EXPECT_TRUE(Exists(a.SourceDir + std::string(a.Rec.Name, a.Rec.NameLength)));
        // Lists the fixture's own dst, even when a.DestDir points elsewhere. destBefore names the
        // files that were there already and must be the only ones left.
        EXPECT_EQ(FileNames(dst), destBefore);
        EXPECT_EQ(FileNames(second), std::vector<std::string>{});
        EXPECT_EQ(FileNames(temp), std::vector<std::string>{});
    }
};

}  // namespace

TEST_F(CopyExt, CopiesEveryByteInBlocksOfOneBufferWithTheRecordsDate) {
    // Blocks hold 65535 bytes, and a read that fills the buffer is followed by another. So 65535
    // bytes take two reads, the second returning nothing, while an empty file takes one. In the
    // last row 80 full blocks cover 5242800 bytes and read 81 brings the remaining 97.
    struct Case { size_t size; int reads; } cases[] = {
        {0, 1}, {65535, 2}, {65536, 2}, {5 * 1024 * 1024 + 17, 5 * 1024 * 1024 / 65535 + 1},
    };
    for (const auto& c : cases) {
        for (bool withSecond : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.size << (withSecond ? " with second" : ""));
            // Copies of earlier rounds stay in dst, so each round needs a new name; a repeated one
            // could count as taken or as delivered already.
            const std::string name = "F" + std::to_string(c.size) + (withSecond ? "S" : "") + ".BIN";
            const std::vector<uint8_t> bytes = RandomBytes(c.size, static_cast<uint32_t>(c.size));
            TransferArgs a = Args(Put(name, bytes));
            if (withSecond) a.SecondDir = second;
            inst.LastError = "earlier";
            // Also sets the counters back to zero, so the counts below cover this one transfer and
            // not the file work of the setup.
            platform::ResetFaults();
            ASSERT_TRUE(CopyFileExt(inst, a));
            // The second copy is written from the same reads.
            EXPECT_EQ(platform::CallCount(Call::ReadFile), c.reads);
            // One Sleep goes with each read, the last short one included. Tests further down hook
            // Sleep to look at the files in the middle of a copy.
            EXPECT_EQ(platform::CallCount(Call::Sleep), c.reads);
            // One buffer serves all blocks and both targets.
            EXPECT_EQ(platform::CallCount(Call::HeapAlloc), 1);
            EXPECT_EQ(ReadAll(dst + name), bytes);
            EXPECT_EQ(DateOf(dst + name), kTime);
            if (withSecond) {
                EXPECT_EQ(ReadAll(second + name), bytes);
                EXPECT_EQ(DateOf(second + name), kTime);
            }
            EXPECT_TRUE(Exists(src + name));  // a copy keeps its source
            // Success does not touch LastError, so a caller has to go by the return value and not
            // by an empty message.
            EXPECT_EQ(inst.LastError.str(), "earlier");
            // The call leaves CurrentDir at the source directory, and a later call that takes only
            // a record looks for its file there.
            EXPECT_EQ(inst.CurrentDir.str(), src);
            EXPECT_EQ(inst.ArcName.str(), "");
        }
    }
}

TEST_F(CopyExt, AMoveIntoTheSourceDirectoryNeverDeletesTheOnlyCopyThere) {
    // The destination "already holds" the file because it is the source itself.
    for (const std::string& dest : {src, platform::UpperAnsi(src)}) {
        // The second round spells the same directory in capitals. Windows ignores case in names,
        // so recognising the source by an exact comparison of the paths would miss it.
        SCOPED_TRACE(dest);
        TransferArgs a = Args(Put("SELF.TXT", "only copy"));
        {  // the record carries the file's own date, as a record from the queue does
            platform::File f = platform::File::Open(src + "SELF.TXT", platform::Access::Write,
                                                    platform::ShareNone,
                                                    platform::Disposition::OpenExisting);
            // Without this date the file would count as a taken name and the move would be
            // refused, so the case under test would not be reached.
            ASSERT_TRUE(f.SetLastWriteDos(kTime));
        }
        a.DestDir = dest;
        a.SecondDir = second;
        a.DeleteSource = true;
        ASSERT_TRUE(CopyFileExt(inst, a));
        EXPECT_EQ(Content(src + "SELF.TXT"), "only copy");
        EXPECT_EQ(Content(second + "SELF.TXT"), "only copy");
        // Removed so that the next round has to write the second copy again instead of finding it
        // delivered.
        platform::DeletePath(second + "SELF.TXT");
    }
}

TEST_F(CopyExt, MoveDeletesTheSourceOnlyAfterSuccess) {
    TransferArgs a = Args(Put("A.TXT", "payload"));
    a.DeleteSource = true;
    ASSERT_TRUE(CopyFileExt(inst, a));
    EXPECT_FALSE(Exists(src + "A.TXT"));
    EXPECT_EQ(Content(dst + "A.TXT"), "payload");
}

// Windows refuses to delete a read-only file, so the copy is complete when the deletion fails.
// CopyFileExt still answers true and keeps the copy, where CopyFileExt2 fails such a move and
// discards its copies.
TEST_F(CopyExt, UndeletableSourceStaysAndTheMoveStillSucceeds) {
    TransferArgs a = Args(Put("RO.TXT", "read-only"));
    a.DeleteSource = true;
    ASSERT_TRUE(platform::SetReadOnly(src + "RO.TXT", true));
    EXPECT_TRUE(CopyFileExt(inst, a));
    EXPECT_TRUE(Exists(src + "RO.TXT"));
    EXPECT_EQ(Content(dst + "RO.TXT"), "read-only");
}

// A copy takes a file of the record's size and date in DestDir for the file itself, and
// reads nothing: even one with other bytes.
TEST_F(CopyExt, ACopyLeavesACurrentDestinationAloneAndReadsNothing) {
    TransferArgs a = Args(Put("A.TXT", "new!"));
    WriteFile(dst + "A.TXT", "old!");  // same size
    platform::File f = platform::File::Open(dst + "A.TXT", platform::Access::Write,
                                            platform::ShareNone, platform::Disposition::OpenExisting);
    // The date has to be set after the write, which would otherwise stamp the current time; size
    // and date together make the file current.
    ASSERT_TRUE(f.SetLastWriteDos(kTime));
    // The handle allows no sharing, so it has to be closed before others can read the file.
    f.Close();
    // Set to show that a current file is not a taken name: even with duplicates kept, nothing is
    // written beside it.
    a.DestDubl = true;
    for (const std::string& stage : {std::string(), temp}) {
        a.TempDir = stage;
        inst.LastError = "earlier";
        const ShortString before = inst.CurrentDir;
        platform::ResetFaults();
        EXPECT_TRUE(CopyFileExt(inst, a));
        EXPECT_EQ(platform::CallCount(Call::ReadFile), 0);
        EXPECT_EQ(platform::CallCount(Call::WriteFile), 0);
        EXPECT_TRUE(Exists(src + "A.TXT"));
        EXPECT_EQ(Content(dst + "A.TXT"), "old!");
        EXPECT_EQ(FileNames(dst), std::vector<std::string>{"A.TXT"});
        // ArcName stays empty although DestDubl is set, unlike in a call that makes a main copy,
        // which reports its prefix.
        EXPECT_EQ(inst.ArcName.str(), "");
        EXPECT_EQ(inst.LastError.str(), "earlier");
        // The call ends before it would change CurrentDir to the source directory, as a transfer
        // that copies does.
        EXPECT_EQ(inst.CurrentDir.str(), before.str());
    }

    // With a second destination only the second copy is made.
    a.SecondDir = second;
    // TempDir still names temp from the last round, so staging is on while the main copy is
    // skipped; the listing of temp below shows that no staged file is left from it.
    EXPECT_TRUE(CopyFileExt(inst, a));
    EXPECT_EQ(Content(second + "A.TXT"), "new!");
    EXPECT_EQ(DateOf(second + "A.TXT"), kTime);
    EXPECT_EQ(Content(dst + "A.TXT"), "old!");
    EXPECT_EQ(DateOf(dst + "A.TXT"), kTime);
    EXPECT_EQ(FileNames(temp), std::vector<std::string>{});
    EXPECT_TRUE(Exists(src + "A.TXT"));
}

// A host killed after its copies were committed and before it deleted the source: the
// next call of the same move finds each destination holding the file (name, size, date
// and bytes), puts nothing there and deletes the source. A file of the record's size
// and date with other bytes is no copy: its name counts as taken. A move into DestDir
// alone finds the name taken only at the rename into place: its temporary copy goes.
TEST_F(CopyExt, AnInterruptedMoveCompletesOnTheNextCall) {
    const std::string kBytes = "the payload of the file";
    const std::string kOther = "another payload, same n";
    ASSERT_EQ(kBytes.size(), kOther.size());
    enum Found { None, Same, Other };
    struct Case {
        const char* what;
        bool move;
        bool staged;
        Found inDest;
        bool withSecond;
        Found inSecond;
        bool destDubl, secondDubl;
        bool ok;
        int writes;  // WriteFile calls made
        std::vector<std::string> dublFiles;  // in DestDir's duplicates folder
    } cases[] = {
        {"main delivered", true, false, Same, false, None, false, false, true, 1, {}},
        {"main delivered, staged", true, true, Same, false, None, false, false, true, 0, {}},
        {"both delivered", true, false, Same, true, Same, false, false, true, 0, {}},
        {"both delivered, duplicates kept", true, true, Same, true, Same, true, true, true, 0, {}},
        {"main delivered, second still to write", true, false, Same, true, None, false, false, true, 1, {}},
        {"second delivered, main still to write", true, false, None, true, Same, false, false, true, 1, {}},
        {"main of other bytes, refused", true, false, Other, false, None, false, false, false, 1, {}},
        {"main of other bytes, kept apart", true, false, Other, false, None, true, false, true, 1, {"A.TXT"}},
        {"second of other bytes, refused", true, false, Same, true, Other, false, false, false, 0, {}},
        {"copy: both delivered", false, false, Same, true, Same, false, false, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& dir : {dst, second, temp, dst + "DUBL\\"})
            for (const std::string& name : FileNames(dir)) platform::DeletePath(dir + name);
        TransferArgs a = Args(Put("A.TXT", kBytes));
        auto place = [&](const std::string& dir, Found found) {
            if (found == None) return;
            WriteFile(dir + "A.TXT", found == Same ? kBytes : kOther);
            platform::File f = platform::File::Open(dir + "A.TXT", platform::Access::Write,
                                                    platform::ShareNone,
                                                    platform::Disposition::OpenExisting);
            ASSERT_TRUE(f.SetLastWriteDos(kTime));
        };
        place(dst, c.inDest);
        if (c.withSecond) place(second, c.inSecond);
        a.SecondDir = c.withSecond ? second : "";
        a.TempDir = c.staged ? temp : "";
        a.DeleteSource = c.move;
        a.DestDubl = c.destDubl;
        a.SecondDubl = c.secondDubl;
        platform::ResetFaults();
        EXPECT_EQ(CopyFileExt(inst, a), c.ok) << inst.LastError.str();
        EXPECT_EQ(platform::CallCount(Call::WriteFile), c.writes);
        if (!c.ok) {
            EXPECT_EQ(inst.LastError.str(), msg::TargetExists);
        }
        EXPECT_EQ(Exists(src + "A.TXT"), !(c.ok && c.move));
        // What each destination holds under the name: what was found there, or the copy.
        auto holds = [&](Found found) {
            return found == Other ? kOther : found == Same || c.ok ? kBytes : "";
        };
        EXPECT_EQ(Content(dst + "A.TXT"), holds(c.inDest));
        if (c.withSecond) {
            EXPECT_EQ(Content(second + "A.TXT"), holds(c.inSecond));
        }
        EXPECT_EQ(FileNames(dst), std::vector<std::string>{"A.TXT"});
        if (c.withSecond) {
            EXPECT_EQ(FileNames(second), std::vector<std::string>{"A.TXT"});
        }
        EXPECT_EQ(FileNames(temp), std::vector<std::string>{});
        EXPECT_EQ(FileNames(dst + std::string(TempFolder)), std::vector<std::string>{});
        std::vector<std::string> dubl;
        for (const std::string& name : FileNames(dst + "DUBL\\"))
            dubl.push_back(name.substr(name.find('-') + 1));
        EXPECT_EQ(dubl, c.dublFiles);
        EXPECT_EQ(FileNames(second + "DUBL\\"), std::vector<std::string>{});
    }
}

TEST_F(CopyExt, TakenNameIsRefusedOrDivertedIntoTheDuplicatesFolder) {
    // Each round leaves one difference from the 8-byte record dated kTime: first a 9-byte file of
    // the same date, then an 8-byte file dated kOtherTime. Either is enough to make the name count
    // as taken.
    for (uint32_t otherTime : {kTime, kOtherTime}) {
        ScratchDir d;
        TransferArgs a = Args(Put("A.TXT", "incoming"));
        a.DestDir = d.path();
        // Another size with the same date, or the same size with another date.
        WriteFile(d / "A.TXT", otherTime == kTime ? "older one" : "in-place");
        platform::File f = platform::File::Open(d / "A.TXT", platform::Access::Write,
                                                platform::ShareNone,
                                                platform::Disposition::OpenExisting);
        f.SetLastWriteDos(otherTime);
        f.Close();
        a.DeleteSource = true;
        inst.LastError.clear();
        EXPECT_FALSE(CopyFileExt(inst, a));
        EXPECT_EQ(inst.LastError.str(), msg::TargetExists);
        EXPECT_TRUE(Exists(src + "A.TXT"));
        // A refusal must not create the duplicates folder; only a diverted copy needs it.
        EXPECT_FALSE(Exists(d / "DUBL"));

        // The same arguments can be used again because the refused move left its source in place.
        a.DestDubl = true;
        ASSERT_TRUE(CopyFileExt(inst, a));
        const std::string prefix = inst.ArcName.str();
        // The 5 is the length of the folder name with its backslash. ArcName holds directory,
        // stamp and hyphen, so appending the file name gives the full path of the duplicate.
        EXPECT_EQ(prefix.substr(0, d.path().size() + 5), d.path() + "DUBL\\");
        EXPECT_EQ(prefix.back(), '-');
        EXPECT_EQ(Content(prefix + "A.TXT"), "incoming");
        EXPECT_EQ(DateOf(prefix + "A.TXT"), kTime);
        EXPECT_NE(Content(d / "A.TXT"), "incoming");  // the one already there stays
        EXPECT_FALSE(Exists(src + "A.TXT"));
    }
}

TEST_F(CopyExt, ArcNameReportsThePrefixesOfTheFlagsSet) {
    TransferArgs a = Args(Put("A.TXT", "x"));
    a.DestDubl = true;
    ASSERT_TRUE(CopyFileExt(inst, a));
    EXPECT_EQ(inst.ArcName.str(), dst);  // nothing diverted, still reported
    // A new name for each call keeps the earlier copies in dst from counting as taken. DestDubl
    // stays set from the first call, so in the second both prefixes could be reported.
    a.Rec = Put("B.TXT", "y");
    a.SecondDir = second;
    a.SecondDubl = true;
    ASSERT_TRUE(CopyFileExt(inst, a));
    EXPECT_EQ(inst.ArcName.str(), second);  // the second prefix wins
    a.Rec = Put("C.TXT", "z");
    a.DestDubl = a.SecondDubl = false;
    ASSERT_TRUE(CopyFileExt(inst, a));
    EXPECT_EQ(inst.ArcName.str(), "");  // cleared by every call
}

// Two duplicates of one name under one stamp: the later is refused, the earlier stays.
// A refused clock gives an empty stamp, so the stamped name is known in advance.
TEST_F(CopyExt, DuplicateUnderATakenStampIsRefusedNotReplaced) {
    for (bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged" : "direct");
        ScratchDir d;
        TransferArgs a = Args(Put("A.TXT", "second duplicate"));
        a.DestDir = d.path();
        a.DestDubl = true;
        a.DeleteSource = true;
        if (staged) a.TempDir = temp;
        // Its 8 bytes against the 16 of the incoming file make the name taken, which sends the
        // copy on to the duplicates folder.
        WriteFile(d / "A.TXT", "original");
        platform::MakeDirectory(d / "DUBL");
        // The name that an empty stamp produces: nothing, the hyphen, then the file name. It has
        // to match exactly, or the duplicate would find a free name and succeed.
        WriteFile(d.path() + "DUBL\\-A.TXT", "first duplicate");
        platform::FailCall(Call::GetTimeFormatA, 1, 87, true);
        inst.LastError.clear();
        EXPECT_FALSE(CopyFileExt(inst, a));
        // Disarmed straight after the call, so the checks and the next round run with a working
        // clock.
        platform::ResetFaults();
        EXPECT_EQ(inst.LastError.str(), msg::TargetExists);
        // Filled in although the call fails, so a prefix in ArcName does not prove that a copy
        // stands there.
        EXPECT_EQ(inst.ArcName.str(), d.path() + "DUBL\\-");
        EXPECT_EQ(Content(d.path() + "DUBL\\-A.TXT"), "first duplicate");
        EXPECT_EQ(FileNames(d.path() + "DUBL\\"), std::vector<std::string>{"-A.TXT"});
        EXPECT_EQ(Content(d / "A.TXT"), "original");
        EXPECT_TRUE(Exists(src + "A.TXT"));
        EXPECT_EQ(FileNames(temp), std::vector<std::string>{});
    }
}

namespace {

// What the directories hold while the staged copy is written.
struct StageWatch {
    std::string finalPath, leftover, folder;
    bool finalSeen = true, leftoverSeen = true;
    size_t staged = 0;
};

void WatchStage(void* p) {
    auto* w = static_cast<StageWatch*>(p);
    w->finalSeen = Exists(w->finalPath);
    w->leftoverSeen = Exists(w->leftover);
    w->staged = FileNames(w->folder).size();
}

// Plays another program that creates a file at the given path at the moment the hooked call is
// made.
void Intrude(void* p) { WriteFile(*static_cast<std::string*>(p), "intruder"); }

}  // namespace

TEST_F(CopyExt, StagedCopyAppearsUnderItsFinalNameOnlyWhenCompleteAndDated) {
    const std::vector<uint8_t> bytes = RandomBytes(200000, 7);
    TransferArgs a = Args(Put("A.BIN", bytes));
    a.TempDir = temp;
    WriteFile(temp + "A.BIN", "leftover of an earlier transfer");
    const std::string folder = temp + std::string(TempFolder);
    StageWatch watch{dst + "A.BIN", temp + "A.BIN", folder};
    platform::BeforeCall(Call::Sleep, 2, WatchStage, &watch);
    ASSERT_TRUE(CopyFileExt(inst, a));
    EXPECT_FALSE(watch.finalSeen);
    EXPECT_FALSE(watch.leftoverSeen) << "an earlier transfer's staged copy stays";
    // Written under a temporary name, so that a kill or a power cut leaves in the staging
    // directory only what the next transfer sweeps away.
    EXPECT_EQ(watch.staged, 1u);
    EXPECT_EQ(ReadAll(dst + "A.BIN"), bytes);
    EXPECT_EQ(DateOf(dst + "A.BIN"), kTime);  // the move keeps the time
    EXPECT_EQ(FileNames(temp), std::vector<std::string>{});
    EXPECT_EQ(FileNames(folder), std::vector<std::string>{});
}

TEST_F(CopyExt, FileAppearingAtTheFinalPathBeforeTheMoveWins) {
    TransferArgs a = Args(Put("A.TXT", "incoming"));
    a.TempDir = temp;
    a.SecondDir = second;
    a.DeleteSource = true;
    std::string finalPath = dst + "A.TXT";
    {
        PlacementWatch watch(Intrude, &finalPath);
        EXPECT_FALSE(CopyFileExt(inst, a));
    }
    EXPECT_EQ(inst.LastError.str(), std::string(msg::MoveFailed) + "A.TXT" + msg::MoveFrom +
                                         temp + "A.TXT" + msg::MoveTo + dst + msg::MoveEnd);
    EXPECT_EQ(Content(finalPath), "intruder");
    EXPECT_EQ(FileNames(temp), std::vector<std::string>{});
    EXPECT_EQ(FileNames(temp + std::string(TempFolder)), std::vector<std::string>{});
    EXPECT_EQ(FileNames(second), std::vector<std::string>{});  // no half-done transfer
    EXPECT_TRUE(Exists(src + "A.TXT"));
    EXPECT_EQ(inst.CurrentDir.str(), src);
}

namespace {

// Collects one result for each path, in the same order: 0 if the open worked, otherwise the
// system's error code.
struct OpenProbe {
    std::vector<std::string> paths;
    std::vector<uint32_t> errors;
};

void ProbeOpens(void* p) {
    auto* probe = static_cast<OpenProbe*>(p);
    for (const auto& path : probe->paths) {
        // The probe allows all sharing, so a refusal comes from the handle that the copy holds.
        // Windows checks share modes for each handle, so probing from the same process is a valid
        // test.
        platform::File f = platform::File::Open(
            path, platform::Access::Read,
            platform::ShareRead | platform::ShareWrite | platform::ShareDelete,
            platform::Disposition::OpenExisting);
        probe->errors.push_back(f.IsOpen() ? 0 : f.Error());
    }
}

}  // namespace

TEST_F(CopyExt, TheSourceIsHeldAndNoCopyHasItsFinalNameDuringTheCopy) {
    TransferArgs a = Args(Put("A.BIN", RandomBytes(300000, 3)));
    a.SecondDir = second;
    OpenProbe probe{{src + "A.BIN", dst + "A.BIN", second + "A.BIN"}, {}};
    platform::BeforeCall(Call::Sleep, 1, ProbeOpens, &probe);
    ASSERT_TRUE(CopyFileExt(inst, a));
    // The source is held (a sharing violation); no copy stands under its final name
    // while it is written.
    EXPECT_EQ(probe.errors, (std::vector<uint32_t>{32, 2, 2}));
}

TEST_F(CopyExt, SourceHeldByAnotherProcessIsNotCopied) {
    TransferArgs a = Args(Put("A.TXT", "held"));
    a.SecondDir = second;
    a.DeleteSource = true;
    FileHolder holder(src + "A.TXT", "r", "rwd");
    ASSERT_TRUE(holder.holding());
    // The source is opened without sharing, so a handle held elsewhere makes that open fail. The
    // message is the same one that a target which cannot be created gives.
    ExpectCleanFailure(a, msg::OpenOrCreateFailed);
}

TEST_F(CopyExt, FailuresAfterTheTargetsExistLeaveNothingBehind) {
    struct Case {
        const char* what;
        void (*arm)();
        bool staged;
        std::string message;  // empty: ReadFailed + source path
    } cases[] = {
        // The opens: the source, a look at each destination name, then the two copies.
        {"second target cannot be created",
         [] { platform::FailCall(Call::CreateFileA, 5, 5); }, false, msg::OpenOrCreateFailed},
        {"second read fails", [] { platform::FailCall(Call::ReadFile, 2, 5); }, false, ""},
        {"staged, second read fails", [] { platform::FailCall(Call::ReadFile, 2, 5); }, true, ""},
        {"disk fills on the second write", [] { platform::ShortenWrite(2, 1000); }, false,
         msg::StreamWriteError},
        {"write refused", [] { platform::FailCall(Call::WriteFile, 3, 112); }, true,
         msg::StreamWriteError},
        {"time refused", [] { platform::FailCall(Call::SetFileTime, 2, 5); }, false, ""},
        {"buffer cannot be allocated", [] { platform::FailCall(Call::HeapAlloc, 1, 8); }, false,
         msg::NoMemory},
    };
    WriteFile(dst + "OTHER.TXT", "was there before");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransferArgs a = Args(Put("A.BIN", RandomBytes(200000, 5)));
        a.SecondDir = second;
        a.DeleteSource = true;
        if (c.staged) a.TempDir = temp;
        std::string message = c.message;
        if (message.empty()) message = std::string(msg::ReadFailed) + src + "A.BIN";
        if (std::string(c.what) == "time refused")
            message = std::string(msg::DateFailed) + second + "A.BIN";
        platform::ResetFaults();
        c.arm();
        ExpectCleanFailure(a, message, {"OTHER.TXT"});
        // The targets went with their handles, never closed first and deleted by path.
        EXPECT_EQ(platform::CallCount(Call::DeleteFileA), 0);
        platform::ResetFaults();
        EXPECT_EQ(Content(dst + "OTHER.TXT"), "was there before");
    }
}

// A move into DestDir alone finds its name taken only at the rename into place. When a
// later step fails first, the taken name still answers, as it does when it is seen
// before the copy; with DestDubl nothing is refused and that step's own failure stands.
TEST_F(CopyExt, ATakenNameAnswersBeforeAFailureOfTheCopy) {
    struct Case {
        const char* what;
        void (*arm)();
        bool destDubl;
        std::string message;  // empty: ReadFailed + source path
    } cases[] = {
        {"copy cannot be created", [] { platform::FailCall(Call::CreateFileA, 2, 5); }, false,
         msg::TargetExists},
        {"read fails", [] { platform::FailCall(Call::ReadFile, 1, 5); }, false, msg::TargetExists},
        {"write refused", [] { platform::FailCall(Call::WriteFile, 1, 112); }, false,
         msg::TargetExists},
        {"write refused, duplicates kept", [] { platform::FailCall(Call::WriteFile, 1, 112); },
         true, msg::StreamWriteError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : FileNames(dst)) platform::DeletePath(dst + name);
        WriteFile(dst + "A.TXT", "another file");
        TransferArgs a = Args(Put("A.TXT", "the incoming file"));
        a.DeleteSource = true;
        a.DestDubl = c.destDubl;
        platform::ResetFaults();
        c.arm();
        EXPECT_FALSE(CopyFileExt(inst, a));
        platform::ResetFaults();
        EXPECT_EQ(inst.LastError.str(), c.message);
        EXPECT_EQ(Content(src + "A.TXT"), "the incoming file");
        EXPECT_EQ(Content(dst + "A.TXT"), "another file");
        EXPECT_EQ(FileNames(dst + std::string(TempFolder)), std::vector<std::string>{});
        EXPECT_EQ(FileNames(dst + "DUBL\\"), std::vector<std::string>{});
    }
}

// A move into DestDir alone meets a taken name only at the rename into place; it answers
// what the same move staged, which looks before it copies, answers: a refusal leaves
// CurrentDir as it was, and so does a copy found delivered already, with ArcName naming
// only a prefix that the copy went under or was found in. The clock is refused, so that a
// stamp in the duplicates folder is empty and known in advance.
TEST_F(CopyExt, AMoveAnswersAsALookBeforeTheCopyWouldHaveIt) {
    const std::string kBytes = "the incoming file";
    enum Found { Other, Same };
    struct Case {
        const char* what;
        Found inDest;
        bool deliveredInDubl;  // DUBL\-A.TXT holds this file already
        bool destDubl;
        bool ok;
        std::string message;  // empty: LastError unchanged
        std::string arcName;
        bool switched;  // CurrentDir is SourceDir afterwards
        bool copied;    // a copy of this call's making went under the prefix
    } cases[] = {
        {"taken, refused", Other, false, false, false, msg::TargetExists, "", false, false},
        {"taken, kept apart", Other, false, true, true, "", dst + "DUBL\\-", true, true},
        {"delivered already, duplicates kept", Same, false, true, true, "", "", false, false},
        {"delivered already", Same, false, false, true, "", "", false, false},
        {"delivered to the duplicates folder", Other, true, true, true, "", dst + "DUBL\\101112-",
         false, false},
    };
    const std::string elsewhere = root.MakeSubdir("elsewhere");
    for (const Case& c : cases) {
        for (bool staged : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (staged ? ", staged" : ""));
            RemoveTree(dst);
            platform::MakeDirectory(dst.substr(0, dst.size() - 1));
            TransferArgs a = Args(Put("A.TXT", kBytes));
            PutFile(dst + "A.TXT", FileState{c.inDest == Same ? std::vector<uint8_t>(kBytes.begin(), kBytes.end())
                                                             : std::vector<uint8_t>(17, 'x'),
                                             kTime});
            if (c.deliveredInDubl) {
                platform::MakeDirectory(dst + "DUBL");
                PutFile(dst + "DUBL\\101112-A.TXT",
                        FileState{std::vector<uint8_t>(kBytes.begin(), kBytes.end()), kTime});
            }
            a.DeleteSource = true;
            a.DestDubl = c.destDubl;
            if (staged) a.TempDir = temp;
            inst.CurrentDir = elsewhere;
            inst.LastError = "earlier";
            platform::ResetFaults();
            platform::FailCall(Call::GetTimeFormatA, 1, 87, true);
            EXPECT_EQ(CopyFileExt(inst, a), c.ok);
            platform::ResetFaults();
            EXPECT_EQ(inst.LastError.str(), c.message.empty() ? "earlier" : c.message);
            EXPECT_EQ(inst.ArcName.str(), c.arcName);
            EXPECT_EQ(inst.CurrentDir.str(), c.switched ? src : elsewhere);
            EXPECT_EQ(Exists(src + "A.TXT"), !c.ok);
            EXPECT_EQ(Exists(dst + "DUBL\\-A.TXT"), c.copied);
            EXPECT_EQ(Exists(dst + "DUBL\\101112-A.TXT"), c.deliveredInDubl);
            EXPECT_EQ(FileNames(dst + std::string(TempFolder)), std::vector<std::string>{});
            EXPECT_EQ(FileNames(temp), std::vector<std::string>{});
        }
    }
}

TEST_F(CopyExt, MissingDirectoriesAreReportedBeforeAnythingIsOpened) {
    const std::string missing = root.path() + "missing\\";
    // Each round replaces one of the four directories, in the order of the pointer array: source,
    // destination, staging, second.
    for (int which = 0; which < 4; ++which) {
        TransferArgs a = Args(Put("A.TXT", "x"));
        a.SecondDir = second;
        a.TempDir = temp;
        // The pointers refer to the fields of a itself, so writing through one changes the
        // argument passed to the call.
        std::string* dirs[] = {&a.SourceDir, &a.DestDir, &a.TempDir, &a.SecondDir};
        *dirs[which] = missing;
        platform::ResetFaults();
        inst.LastError.clear();
        EXPECT_FALSE(CopyFileExt(inst, a)) << which;
        // The text is the same for all four and names no directory, which is why the round number
        // is printed with a failure.
        EXPECT_EQ(inst.LastError.str(), msg::DirNotFound) << which;
        // Counted from the reset above, so the source written by Put does not enter; zero shows
        // that neither the source nor a target was opened.
        EXPECT_EQ(platform::CallCount(Call::CreateFileA), 0) << which;
    }
    EXPECT_TRUE(Exists(src + "A.TXT"));
    EXPECT_EQ(FileNames(dst), std::vector<std::string>{});
}

TEST_F(CopyExt, NetworkDestinationFailsTheFreeSpaceTest) {
    TransferArgs a = Args(Put("A.TXT", "x"));
    a.DestDir = "\\\\server\\share\\";
    ExpectCleanFailure(a, std::string(msg::FreeSpaceLead) + a.DestDir + msg::FreeSpaceDrive +
                              "\\" + msg::FreeSpaceTail);
    a.DestDir = dst;
    // The second destination is tested for room as well, and before anything is written: dst is
    // valid here and still has to stay empty.
    a.SecondDir = "\\\\server\\share\\";
    ExpectCleanFailure(a, std::string(msg::FreeSpaceLead) + a.SecondDir + msg::FreeSpaceDrive +
                              "\\" + msg::FreeSpaceTail);
}

TEST_F(CopyExt, SmallDriveRefusesABigFileAndAFullDiskLeavesNoPart) {
    if (SmallDrive().empty()) GTEST_SKIP() << "no small drive S: (the tests were not run as root)";
    // The small drive is shared by several tests, and free space is compared below, so no other
    // test may write to it meanwhile. Declared before the scratch directory, the lock is released
    // only after that directory is gone.
    SmallDriveLock lock;
    ASSERT_TRUE(lock.held());
    ScratchDir s(SmallDrive());
    WriteFile(s / "KEEP.TXT", "already on the drive");
    const std::vector<uint8_t> big = RandomBytes(3 * 1024 * 1024, 11);
    TransferArgs a = Args(Put("BIG.BIN", big));
    a.DestDir = s.path();
    a.DeleteSource = true;
    // The record's size does not fit: refused before anything is written, even when
    // the destination does not exist either.
    for (const std::string& dest : {s.path(), s.path() + "missing\\"}) {
        // For the missing directory the answer is still the lack of room, so the free space is
        // tested before the destination is looked for. CopyFileExt2 tests them the other way
        // round.
        a.DestDir = dest;
        inst.LastError.clear();
        EXPECT_FALSE(CopyFileExt(inst, a));
        EXPECT_EQ(inst.LastError.str(), std::string(msg::FreeSpaceLead) + dest +
                                             msg::FreeSpaceDrive + "S" + msg::FreeSpaceTail);
    }
    // A record that understates the size passes the test; the disk fills during the copy.
    a.DestDir = s.path();
    // The room is judged by the size in the record, not by the file itself. With 0 here the 3 MiB
    // source passes the test, and the copy runs until a write falls short.
    a.Rec.Size = 0;
    // Taken after KEEP.TXT is written, so an equal value below means that the failed copy gave
    // back all the space it had used.
    const int64_t freeBefore = platform::FreeBytes("S:\\");
    inst.LastError.clear();
    EXPECT_FALSE(CopyFileExt(inst, a));
    EXPECT_EQ(inst.LastError.str(), msg::StreamWriteError);
    EXPECT_EQ(FileNames(s.path()), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(Content(s / "KEEP.TXT"), "already on the drive");
    EXPECT_EQ(platform::FreeBytes("S:\\"), freeBefore);
    EXPECT_TRUE(Exists(src + "BIG.BIN"));
}

TEST_F(CopyExt, CyrillicNames) {
    // The second half needs the system to match upper and lower case Cyrillic letters in
    // single-byte names, which depends on the code page.
    if (!RussianLocale()) GTEST_SKIP() << "needs the Russian locale (code page 1251)";
    const std::string name = "Отчёт за Май.txt";
    TransferArgs a = Args(Put(name, "данные"));
    a.SecondDir = second;
    a.DeleteSource = true;
    ASSERT_TRUE(CopyFileExt(inst, a)) << inst.LastError.str();
    EXPECT_EQ(Content(dst + name), "данные");
    EXPECT_EQ(Content(second + name), "данные");
    EXPECT_FALSE(Exists(src + name));
    // Found again case-insensitively: the taken name goes to the duplicates folder.
    a.Rec = Put("ОТЧЁТ ЗА МАЙ.TXT", "ещё");
    // The second directory still holds the first file under this name. With SecondDubl clear,
    // keeping it as a destination would get the whole transfer refused.
    a.SecondDir.clear();
    a.DestDubl = true;
    ASSERT_TRUE(CopyFileExt(inst, a)) << inst.LastError.str();
    EXPECT_EQ(inst.ArcName.str().substr(0, dst.size() + 5), dst + "DUBL\\");
    EXPECT_EQ(Content(inst.ArcName.str() + "ОТЧЁТ ЗА МАЙ.TXT"), "ещё");
}

TEST_F(CopyExt, ThroughTheExport) {
    const int32_t key = 0x4242;
    ASSERT_EQ(carrylib_InitFileLib(key, 10), 1);
    TFileInfoRec rec = Put("A.TXT", "through the export");
    CarryString s = Str(src), d = Str(dst), none = Str(""), t = Str(temp);
    // Flags count by their low byte.
    EXPECT_EQ(carrylib_CopyFileExt(key, &s, &d, &none, rec, &t, 0x101, 0x201, 0x300), 1);
    // The low bytes of the three flags are 1, 1 and 0. The two that are set show in the results:
    // the source is gone, and GetArcName reports dst although nothing was diverted.
    EXPECT_EQ(Content(dst + "A.TXT"), "through the export");
    EXPECT_FALSE(Exists(src + "A.TXT"));
    CarryString arc{};
    carrylib_GetArcName(&arc, key);
    EXPECT_EQ(Text(arc), dst);
    // CurrentDir is now the source directory: its date query reaches the copy's name there.
    WriteFile(src + "A.TXT", "again");
    EXPECT_EQ(carrylib_SetFileAttr(key, rec), 1);
    EXPECT_EQ(DateOf(src + "A.TXT"), kTime);
    carrylib_CloseFileLib(key);
}

TEST_F(CopyExt, TakenNameInTheSecondDirectoryIsRefusedOrDiverted) {
    TransferArgs a = Args(Put("A.TXT", "incoming"));
    a.SecondDir = second;
    a.DeleteSource = true;
    // 12 bytes against the 8 of the incoming file, so the name is taken whatever the dates are.
    WriteFile(second + "A.TXT", "second's own");
    EXPECT_FALSE(CopyFileExt(inst, a));
    EXPECT_EQ(inst.LastError.str(), msg::TargetExists);
    EXPECT_EQ(FileNames(dst), std::vector<std::string>{});  // the main copy went with it
    EXPECT_EQ(FileNames(second), std::vector<std::string>{"A.TXT"});
    EXPECT_TRUE(Exists(src + "A.TXT"));

    // Only the second flag is set, so ArcName reports the second prefix, while the main copy goes
    // to dst under its plain name.
    a.SecondDubl = true;
    ASSERT_TRUE(CopyFileExt(inst, a));
    const std::string prefix = inst.ArcName.str();
    EXPECT_EQ(prefix.substr(0, second.size() + 5), second + "DUBL\\");
    EXPECT_EQ(Content(prefix + "A.TXT"), "incoming");
    EXPECT_EQ(Content(second + "A.TXT"), "second's own");
    EXPECT_EQ(Content(dst + "A.TXT"), "incoming");
    EXPECT_FALSE(Exists(src + "A.TXT"));
}

// The name is free here, yet the copy gets a stamp because the destination is itself a duplicates
// folder. In an ordinary directory a free name is kept as it is, even with the flag set.
TEST_F(CopyExt, DestinationInsideADuplicatesFolderGetsAStampedName) {
    const std::string dubl = root.MakeSubdir("DUBL");
    TransferArgs a = Args(Put("A.TXT", "stamped"));
    a.DestDir = dubl;
    a.DestDubl = true;
    ASSERT_TRUE(CopyFileExt(inst, a));
    const std::string prefix = inst.ArcName.str();
    // The prefix is directory, stamp and hyphen. Being longer than the directory by more than one
    // character proves that the stamp is not empty.
    ASSERT_GT(prefix.size(), dubl.size() + 1);
    EXPECT_EQ(prefix.substr(0, dubl.size()), dubl);
    EXPECT_EQ(prefix.back(), '-');
    EXPECT_EQ(Content(prefix + "A.TXT"), "stamped");
    EXPECT_FALSE(Exists(dubl + "A.TXT"));
}

// Every refusal that the checks of the prefixes give comes before the source's open
// failure, as when the source is opened only after them; a second destination's
// duplicates folder is made before the open fails.
TEST_F(CopyExt, PrefixRefusalsComeBeforeTheSourcesOpenFailure) {
    struct Case {
        const char* what;
        bool destTaken, secondTaken, dubl;
        std::string message;
        bool secondDublMade;
    } cases[] = {
        {"nothing taken", false, false, false, msg::OpenOrCreateFailed, false},
        {"main taken, refused", true, false, false, msg::TargetExists, false},
        {"second taken, refused", false, true, false, msg::TargetExists, false},
        {"second taken, diverted", false, true, true, msg::OpenOrCreateFailed, true},
        {"both taken, diverted", true, true, true, msg::OpenOrCreateFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d, s;
        TransferArgs a = Args(Put("A.TXT", "held elsewhere"));
        a.DestDir = d.path();
        a.SecondDir = s.path();
        // One switch sets both flags, so when both names are taken, both copies are diverted and
        // the failed open is the first thing left to report.
        a.DestDubl = a.SecondDubl = c.dubl;
        a.DeleteSource = true;
        if (c.destTaken) WriteFile(d / "A.TXT", "main's own");
        if (c.secondTaken) WriteFile(s / "A.TXT", "second's own");
        // Taken last, after the files are in place, and released at the end of the row so that the
        // next Put can write the source again.
        FileHolder holder(src + "A.TXT", "r", "rwd");
        ASSERT_TRUE(holder.holding());
        inst.LastError.clear();
        EXPECT_FALSE(CopyFileExt(inst, a));
        EXPECT_EQ(inst.LastError.str(), c.message);
        EXPECT_EQ(platform::IsDirectory(s.path() + "DUBL"), c.secondDublMade);
        EXPECT_EQ(FileNames(d.path()), c.destTaken ? std::vector<std::string>{"A.TXT"}
                                                   : std::vector<std::string>{});
        EXPECT_EQ(FileNames(s.path()), c.secondTaken ? std::vector<std::string>{"A.TXT"}
                                                     : std::vector<std::string>{});
        if (c.secondDublMade) {
            // The folder remains after the failure, but it must be empty: it was made while the
            // prefix was worked out, and no target may stay in it.
            EXPECT_EQ(FileNames(s.path() + "DUBL\\"), std::vector<std::string>{});
        }
    }
    // A destination that already holds the file needs no source: the answer is 1.
    TransferArgs a = Args(Put("B.TXT", "current"));
    WriteFile(dst + "B.TXT", "current");
    platform::File f = platform::File::Open(dst + "B.TXT", platform::Access::Write,
                                            platform::ShareNone, platform::Disposition::OpenExisting);
    ASSERT_TRUE(f.SetLastWriteDos(kTime));
    f.Close();
    // With the destination current and no second copy asked for, the call never has to open the
    // source, so holding it does no harm.
    FileHolder holder(src + "B.TXT", "r", "rwd");
    ASSERT_TRUE(holder.holding());
    EXPECT_TRUE(CopyFileExt(inst, a));
}

// Only a file standing at a path takes its name: a directory of that name leaves the name
// free, and creating the file there fails with the open-or-create text.
TEST_F(CopyExt, ADirectoryNamedLikeTheFileIsNoTakenName) {
    for (bool inSecond : {false, true}) {
        for (bool dubl : {false, true}) {
            SCOPED_TRACE(testing::Message() << (inSecond ? "second" : "main") << " dubl " << dubl);
            ScratchDir d, s;
            const std::string& where = inSecond ? s.path() : d.path();
            ASSERT_TRUE(platform::MakeDirectory(where + "A.TXT"));
            TransferArgs a = Args(Put("A.TXT", "x"));
            a.DestDir = d.path();
            a.SecondDir = s.path();
            // Tried with the flags clear and set: a directory leads to the same failure both ways
            // and is never diverted around.
            a.DestDubl = a.SecondDubl = dubl;
            a.DeleteSource = true;
            inst.LastError.clear();
            EXPECT_FALSE(CopyFileExt(inst, a));
            EXPECT_EQ(inst.LastError.str(), msg::OpenOrCreateFailed);
            EXPECT_FALSE(platform::IsDirectory(where + "DUBL"));
            EXPECT_TRUE(platform::IsDirectory(where + "A.TXT"));
            // When the directory stands in the second destination, the main copy has a free name,
            // so this also checks that no main copy outlives the failure.
            EXPECT_EQ(FileNames(d.path()), std::vector<std::string>{});
            EXPECT_EQ(FileNames(s.path()), std::vector<std::string>{});
            EXPECT_TRUE(Exists(src + "A.TXT"));
            platform::RemoveDirectoryPath(where + "A.TXT");
        }
    }
}

// A record time that names no moment (the 0 that a file dated before 1980 is listed
// with, or an impossible date) gives every copy the source's own last-write time; a time
// that the system refuses still fails the copy.
TEST_F(CopyExt, ARecordTimeThatNamesNoMomentGivesTheCopiesTheSourcesOwnTime) {
    const platform::FileTime kOld{118153296000000000ull};  // 1975-06-01 12:00 UTC
    // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below,
    // and takes the upper half of the value. 41, 2 and 30 give 30 February 2021, or 0x525E0000, a
    // nonzero value that still names no day.
    const uint32_t kFeb30 = (static_cast<uint32_t>((41 << 9) | (2 << 5) | 30) << 16);
    for (uint32_t recTime : {0u, kFeb30}) {
        for (bool staged : {false, true}) {
            SCOPED_TRACE(testing::Message() << recTime << (staged ? " staged" : ""));
            ScratchDir d;
            TransferArgs a = Args(Put("OLD.TXT", "from 1975", recTime));
            {
                platform::File f = platform::File::Open(src + "OLD.TXT", platform::Access::Write,
                                                        platform::ShareNone,
                                                        platform::Disposition::OpenExisting);
                // Put dates only the record, so the file itself needs its old time set before the
                // transfer can pass it on.
                ASSERT_TRUE(f.SetLastWrite(kOld));
            }
            a.DestDir = d.path();
            a.SecondDir = second;
            if (staged) a.TempDir = temp;
            a.DeleteSource = true;
            ASSERT_TRUE(CopyFileExt(inst, a)) << inst.LastError.str();
            for (const std::string& copy : {d / "OLD.TXT", second + "OLD.TXT"}) {
                // Sharing for reading lets Content open the copy below while this handle is still
                // open.
                platform::File f = platform::File::Open(copy, platform::Access::Read,
                                                        platform::ShareRead,
                                                        platform::Disposition::OpenExisting);
                platform::FileTime t;
                ASSERT_TRUE(f.LastWrite(t)) << copy;
                // Compared as exact file times, because a DOS time cannot express a year before
                // 1980.
                EXPECT_EQ(t.ticks, kOld.ticks) << copy;
                EXPECT_EQ(Content(copy), "from 1975");
            }
            EXPECT_FALSE(Exists(src + "OLD.TXT"));
            // The second directory is shared by the rounds, so its copy has to go before the next
            // one; d is new each time.
            platform::DeletePath(second + "OLD.TXT");
        }
    }
    // A valid time that the system refuses to convert fails the copy.
    TransferArgs a = Args(Put("NEW.TXT", "x"));
    a.DeleteSource = true;
    // The record's time is valid here and only its conversion fails, so the source's own time must
    // not step in. The message names the main copy, which is then removed.
    platform::FailCall(Call::DosDateTimeToFileTime, 1, 87);
    EXPECT_FALSE(CopyFileExt(inst, a));
    EXPECT_EQ(inst.LastError.str(), msg::DateFailed + (dst + "NEW.TXT"));
    EXPECT_TRUE(Exists(src + "NEW.TXT"));
    EXPECT_EQ(FileNames(dst), std::vector<std::string>{});
}
