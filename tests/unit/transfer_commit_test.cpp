// How both transfers put a copy in place and end a move: every copy is written under a
// temporary name in the destination's own folder and renamed into place without
// replacing; a name taken meanwhile is decided as a taken name; leftovers of earlier
// transfers go once they are old and no program holds them, and are never taken for
// files; a copy already delivered to the duplicates folder or under a unique name is not
// written again; a directory argument with no room for its backslash is refused; the
// quick test of a copy uses the whole size; a source that a move cannot delete keeps its
// own name.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/call_trace.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/file_length.h"
#include "platform/paths.h"
#include "queue/scan.h"
#include "queue/workdir.h"
#include "support/placement_watch.h"
#include "support/scratch.h"
#include "support/transfer_dirs.h"
#include "support/tree.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"
#include "transfer/copy_loop.h"
#include "transfer/temp_names.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

const uint32_t kTime = DosTime(2023, 4, 5, 6, 7, 8);
const std::string kTemp(TempFolder);

using Op = TransferOp;
const auto& kOps = kTransferOps;

struct Dirs : TransferDirs {
    Dirs() : TransferDirs(kTime) {}
};

// What a hook sees at the first write of a copy.
struct AtFirstWrite {
    std::vector<std::string> paths;
    std::vector<bool> present;
};

void LookAtPaths(void* context) {
    auto* seen = static_cast<AtFirstWrite*>(context);
    for (const std::string& path : seen->paths) seen->present.push_back(Exists(path));
}

}  // namespace

// While a copy is written no final name holds it; each copy is renamed into place once,
// without replacing; nothing stays under a temporary name.
TEST(TransferCommit, EveryCopyTakesItsFinalNameOnlyByARenameOnceWhole) {
    for (const Op& op : kOps) {
        for (const bool move : {false, true}) {
            for (const bool second : {false, true}) {
                SCOPED_TRACE(std::string(op.name) + (move ? ", move" : ", copy") +
                             (second ? ", second" : ""));
                Dirs d;
                TransferArgs a = d.Args();
                a.DeleteSource = move;
                if (second) a.SecondDir = d.arc;
                AtFirstWrite seen{{d.out + "A.BIN", d.arc + "A.BIN"}, {}};
                platform::ResetFaults();
                platform::BeforeCall(Call::WriteFile, 1, LookAtPaths, &seen);
                {
                    PlacementWatch watch;
                    ASSERT_TRUE(op.run(d.inst, a)) << d.inst.LastError.str();
                    EXPECT_EQ(watch.placed(), second ? 2 : 1);
                    EXPECT_EQ(watch.replacing(), 0);
                }
                EXPECT_EQ(seen.present, (std::vector<bool>{false, false}));
                EXPECT_EQ(Snapshot(d.out), (Tree{{"A.BIN", d.Sent()}}));
                if (second) {
                    EXPECT_EQ(Snapshot(d.arc), (Tree{{"A.BIN", d.Sent()}}));
                }
                EXPECT_EQ(Exists(d.in + "A.BIN"), !move);
            }
        }
    }
}

namespace {

// Puts a file at a final name just before the first rename: another program that took
// the name after the transfer looked at it.
struct Intruder {
    std::string path;
};
void TakeTheName(void* context) {
    WriteFile(static_cast<Intruder*>(context)->path, "came first");
}

}  // namespace

// A name taken between the look and the rename is decided as a taken name: refused, put
// in the duplicates folder, or given a unique name; the file that came first is never
// replaced, and a refusal leaves the source and no copy.
TEST(TransferCommit, ANameTakenBeforeTheRenameIsDecidedAsATakenName) {
    struct Case {
        const Op* op;
        bool dubl;
        bool result;
        std::function<void(Dirs&)> check;
    };
    const std::string came = "came first";
    const FileState first{std::vector<uint8_t>(came.begin(), came.end()), 0};
    const Case cases[] = {
        {&kOps[0], false, false,
         [](Dirs& d) { EXPECT_EQ(d.inst.LastError.str(), msg::TargetExists); }},
        {&kOps[0], true, true,
         [&](Dirs& d) {
             const Tree dubl = Snapshot(d.out + "DUBL\\");
             ASSERT_EQ(dubl.size(), 1u);
             EXPECT_EQ(dubl.begin()->second, d.Sent());
         }},
        {&kOps[1], false, false,
         [](Dirs& d) {
             EXPECT_EQ(d.inst.LastError.str(), msg::CompareLead + (d.out + "A.BIN") +
                                                   msg::CompareSizeDiffers);
         }},
        {&kOps[1], true, true,
         [&](Dirs& d) { EXPECT_EQ(Snapshot(d.out).at("A.BIO"), d.Sent()); }},
    };
    for (const Case& c : cases) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(c.op->name) + (c.dubl ? ", duplicates kept" : "") +
                         (move ? ", move" : ", copy"));
            Dirs d;
            TransferArgs a = d.Args();
            a.DeleteSource = move;
            a.DestDubl = c.dubl;
            Intruder intruder{d.out + "A.BIN"};
            platform::ResetFaults();
            {
                PlacementWatch watch(TakeTheName, &intruder);
                EXPECT_EQ(c.op->run(d.inst, a), c.result);
            }
            c.check(d);
            EXPECT_EQ(ReadAll(d.out + "A.BIN"), first.bytes);
            EXPECT_EQ(Exists(d.in + "A.BIN"), !(move && c.result));
            EXPECT_TRUE(Snapshot(d.out + kTemp).empty());
        }
    }
}

// Leftovers of earlier transfers: a transfer or scan removes those of the library's
// pattern that no program holds and that have shown no activity for the age bound, and
// no others. A young one stays, a copy dated long ago but written moments ago included;
// an instance looks again only once the bound has passed since its last look; a scan
// never hands one out, and none counts as a taken name.
TEST(TransferCommit, OnlyOldUnheldLeftoversGoAndTheSweepComesBackAfterTheBound) {
    constexpr int64_t kMinute = 60ll * 10'000'000;
    const int64_t bound = static_cast<int64_t>(LeftoverAge);
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        Dirs d;
        const std::string folder = d.out + kTemp;
        ASSERT_TRUE(platform::MakeDirectory(d.out + ".carrylib-tmp"));
        const std::string left = "0000ABCD00000001.tmp", held = "0000ABCD00000002.tmp",
                          dated = "0000ABCD00000003.tmp", other = "NOTOURS.tmp";
        for (const std::string& name : {left, held, other}) WriteFile(folder + name, "partial");
        PutFile(folder + dated, FileState{d.bytes, kTime});
        auto move = [&](const std::string& name) {
            TransferArgs a = d.Args(name);
            a.DeleteSource = true;
            EXPECT_TRUE(op.run(d.inst, a)) << name << ": " << d.inst.LastError.str();
        };
        {
            FileHolder holder(folder + held, "w", "");
            ASSERT_TRUE(holder.holding());
            // All of them are moments old: they stay.
            move("A.BIN");
            EXPECT_EQ(FileNames(folder), (std::vector<std::string>{left, held, dated, other}));
            EXPECT_EQ(Snapshot(d.out).at("A.BIN"), d.Sent());
            // Within the bound of the last look, a transfer does not look again.
            platform::ResetFaults();
            platform::ShiftClock(bound - kMinute);
            move("B.BIN");
            EXPECT_EQ(platform::CallCount(Call::FindFirstFileA), 0);
            // Once it has passed, one look in each folder (the destination's and the
            // incoming directory's): the leftovers that no program holds go.
            platform::ResetFaults();
            platform::ShiftClock(bound + kMinute);
            move("C.BIN");
            EXPECT_EQ(platform::CallCount(Call::FindFirstFileA), 2);
            EXPECT_EQ(FileNames(folder), (std::vector<std::string>{held, other}));
            // And not again until the bound has passed once more.
            platform::ResetFaults();
            platform::ShiftClock(2 * bound);
            move("D.BIN");
            EXPECT_EQ(platform::CallCount(Call::FindFirstFileA), 0);
            platform::ResetFaults();
        }
        // A scan of the directory with every name matching takes none of them, and the
        // one written moments ago stays.
        for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN"})
            ASSERT_TRUE(platform::DeletePath(d.out + name)) << name;
        WriteFile(folder + left, "partial");
        SetCurrentDirectory(d.inst, d.out);
        SetCurrentMask(d.inst, "*");
        RescanSearchDirectory(d.inst);
        EXPECT_EQ(GetFirstFile(d.inst).NameLength, 0);
        EXPECT_EQ(FileNames(folder), (std::vector<std::string>{left, held, other}));
        // The first scan of another instance, once the bound has passed, removes those of
        // the library's pattern that no program holds any more.
        TFileInstance fresh;
        SetCurrentDirectory(fresh, d.out);
        SetCurrentMask(fresh, "*");
        platform::ShiftClock(bound + kMinute);
        RescanSearchDirectory(fresh);
        platform::ResetFaults();
        EXPECT_EQ(GetFirstFile(fresh).NameLength, 0);
        EXPECT_EQ(FileNames(folder), (std::vector<std::string>{other}));
    }
}

// Another instance of the same process, transferring into the same directory for the
// first time, removes no copy of a live transfer, even a finished one about to be
// renamed: the other instance starts on a thread of its own just before the rename and is
// given time to reach its look at the leftovers.
struct SecondInstance {
    Dirs* dirs;
    TFileInstance inst;
    TransferFn run;
    std::thread thread;
    bool done = false;
};

void TransferFromAnotherInstance(void* context) {
    auto* other = static_cast<SecondInstance*>(context);
    other->thread = std::thread([other] {
        TransferArgs b = other->dirs->Args("B.BIN");
        other->done = other->run(other->inst, b);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(TransferCommit, AnotherInstanceLeavesThisProcesssCopiesAlone) {
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        Dirs d;
        SecondInstance other{&d, {}, op.run, {}};
        TransferArgs a = d.Args();
        a.DeleteSource = true;
        {
            PlacementWatch watch(TransferFromAnotherInstance, &other);
            EXPECT_TRUE(op.run(d.inst, a)) << d.inst.LastError.str();
            ASSERT_TRUE(other.thread.joinable());
            other.thread.join();
        }
        EXPECT_TRUE(other.done) << other.inst.LastError.str();
        const Tree out = Snapshot(d.out);
        EXPECT_EQ(out.count("B.BIN"), 1u);
        ASSERT_EQ(out.count("A.BIN"), 1u);
        EXPECT_EQ(out.at("A.BIN"), d.Sent());
        EXPECT_TRUE(FileNames(d.out + kTemp).empty());
    }
}

// A move cut short after its copy went to the duplicates folder (CopyFileExt) or under a
// unique name (CopyFileExt2) completes when it is run again: that copy is this file
// delivered already, so nothing is written, and the source goes.
TEST(TransferCommit, ACopyDeliveredAsADuplicateIsNotDeliveredAgain) {
    struct Case {
        const char* what;
        const Op* op;
        bool second;            // the earlier copy is the second one
        std::string delivered;  // where the earlier copy stands, under its destination
        std::string otherName;  // the other destination's copy (a second copy takes the
                                // name that the main one was given); empty: no second
                                // directory
    };
    const Case cases[] = {
        {"duplicates folder", &kOps[0], false, "DUBL\\101112-A.BIN", "A.BIN"},
        {"duplicates folder, second", &kOps[0], true, "DUBL\\101112-A.BIN", "A.BIN"},
        {"duplicates folder, no second directory", &kOps[0], false, "DUBL\\101112-A.BIN", ""},
        {"unique name passed over", &kOps[1], false, "A.BIO", "A.BIO"},
        {"unique name passed over, second", &kOps[1], true, "A.BIO", "A.BIN"},
        {"unique name passed over, no second directory", &kOps[1], false, "A.BIO", ""},
    };
    for (const Case& c : cases) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (move ? ", move" : ", copy"));
            Dirs d;
            TransferArgs a = d.Args();
            const bool withSecond = !c.otherName.empty();
            a.DeleteSource = move;
            a.SecondDir = withSecond ? d.arc : "";
            a.DestDubl = a.SecondDubl = true;
            const std::string dest = c.second ? d.arc : d.out;
            const std::string other = c.second ? d.out : d.arc;
            // The name is taken by another file; the copy made before stands beside it.
            WriteFile(dest + "A.BIN", RandomBytes(d.bytes.size(), 99));
            if (c.delivered.find('\\') != std::string::npos) platform::MakeDirectory(dest + "DUBL");
            PutFile(dest + c.delivered, d.Sent());
            // The other destination got its copy too.
            if (withSecond) PutFile(other + c.otherName, d.Sent());
            const Tree before = Snapshot(dest), otherBefore = Snapshot(other);
            platform::ResetFaults();
            ASSERT_TRUE(c.op->run(d.inst, a)) << d.inst.LastError.str();
            EXPECT_EQ(Snapshot(dest), before);
            EXPECT_EQ(Snapshot(other), otherBefore);
            EXPECT_TRUE(FileNames(dest + kTemp).empty());
            EXPECT_EQ(Exists(d.in + "A.BIN"), !move);
            // A move into DestDir alone finds the name taken at the rename into place:
            // its temporary copy was written, block by block, and went.
            const int blocks = static_cast<int>((d.bytes.size() + CopyBlockSize - 1) / CopyBlockSize);
            EXPECT_EQ(platform::CallCount(Call::WriteFile), move && !withSecond ? blocks : 0);
        }
    }
}

// A directory argument of 255 characters leaves no room for its backslash: its paths
// would name files beside it. Each transfer refuses it as a missing directory, in every
// role, and touches nothing beside it.
TEST(TransferCommit, ADirectoryWithNoRoomForItsBackslashIsMissing) {
    enum class Role { Source, Dest, Temp };
    for (const Op& op : kOps) {
        for (const Role role : {Role::Source, Role::Dest, Role::Temp}) {
            SCOPED_TRACE(std::string(op.name) + " role " + std::to_string(static_cast<int>(role)));
            Dirs d;
            std::string full = d.root.path();
            full += std::string(255 - full.size(), 'x');
            ASSERT_EQ(full.size(), 255u);
            ASSERT_TRUE(platform::MakeDirectory(full));
            // The file that the directory's paths would name: "<dir>A".
            const FileState neighbour{RandomBytes(5000, 3), kTime};
            PutFile(full + "A", neighbour);
            TransferArgs a = d.Args("A");
            a.DeleteSource = true;
            if (role == Role::Source) a.SourceDir = full;
            if (role == Role::Dest) a.DestDir = full;
            if (role == Role::Temp) a.TempDir = full;
            EXPECT_FALSE(op.run(d.inst, a));
            std::string missing = msg::DirMissingPattern;
            missing.replace(missing.find("%s"), 2, full);
            EXPECT_EQ(d.inst.LastError.str(),
                      op.ext2 ? missing.substr(0, 255) : std::string(msg::DirNotFound));
            EXPECT_EQ(ReadAll(full + "A"), neighbour.bytes);
            EXPECT_TRUE(Exists(d.in + "A"));
            EXPECT_TRUE(Snapshot(d.out).empty());
            platform::DeletePath(full + "A");
            platform::RemoveDirectoryPath(full);
        }
    }
}

// The quick test of a copy compares the whole size: a source of 4 GiB + 100 bytes is not
// current in a destination that holds 100 bytes with the record's date (the record keeps
// the low 32 bits). The name counts as taken: refused, or with the duplicates flag a copy
// is attempted (stopped at its first write to spare the disk), where the quick test
// answered 1 with nothing written.
TEST(TransferCommit, TheQuickTestOfACopyComparesTheWholeSize) {
    Dirs d;
    const uint64_t big = (uint64_t{1} << 32) + 100;
    TransferArgs a = d.Args("HUGE.BIN");
    a.Rec = MakeRec("HUGE.BIN", 100, kTime);
    ASSERT_TRUE(platform::SetFileLength(d.in + "HUGE.BIN", big));
    {
        platform::File f = platform::File::Open(d.in + "HUGE.BIN", platform::Access::Write,
                                                platform::ShareNone,
                                                platform::Disposition::OpenExisting);
        ASSERT_TRUE(f.SetLastWriteDos(kTime));
    }
    PutFile(d.out + "HUGE.BIN", FileState{RandomBytes(100, 5), kTime});
    platform::ResetFaults();
    platform::FailCall(Call::WriteFile, 1, 112);
    EXPECT_FALSE(CopyFileExt(d.inst, a));
    EXPECT_EQ(d.inst.LastError.str(), msg::TargetExists);
    a.DestDubl = true;
    EXPECT_FALSE(CopyFileExt(d.inst, a));
    EXPECT_EQ(d.inst.LastError.str(), msg::StreamWriteError);
    EXPECT_EQ(platform::CallCount(Call::WriteFile), 1);
    EXPECT_EQ(ReadAll(d.out + "HUGE.BIN").size(), 100u);
    EXPECT_TRUE(Snapshot(d.out + "DUBL\\").empty());
}

// A move whose source cannot be deleted (a read-only file: the rename into the library's
// folder is allowed, the deletion is not) leaves the source under its own name, case
// included, although the record, kept from another scan, gives it in capitals:
// CopyFileExt answers 1 with its copy made, CopyFileExt2 0 with its copy gone.
TEST(TransferCommit, ASourceThatCannotBeDeletedKeepsItsOwnName) {
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        Dirs d;
        if (!ReadOnlyEnforced(d.root)) GTEST_SKIP() << "read-only files stay writable for this user";
        PutFile(d.in + "zed.Log", d.Sent());
        ASSERT_TRUE(platform::SetReadOnly(d.in + "zed.Log", true));
        TransferArgs a;
        a.SourceDir = d.in;
        a.DestDir = d.out;
        a.Rec = MakeRec("ZED.LOG", static_cast<int32_t>(d.bytes.size()), kTime);
        a.DeleteSource = true;
        EXPECT_EQ(op.run(d.inst, a), !op.ext2);
        EXPECT_EQ(FileNames(d.in), std::vector<std::string>{"zed.Log"});
        EXPECT_EQ(ReadAll(d.in + "zed.Log"), d.bytes);
        EXPECT_TRUE(FileNames(d.in + kTemp).empty());
        if (op.ext2) {
            EXPECT_EQ(d.inst.LastError.str(), msg::DeleteSourceFailed + (d.in + "ZED.LOG"));
            EXPECT_TRUE(Snapshot(d.out).empty());
        } else {
            EXPECT_EQ(Snapshot(d.out), (Tree{{"ZED.LOG", d.Sent()}}));
        }
        ASSERT_TRUE(platform::SetReadOnly(d.in + "zed.Log", false));
    }
}
