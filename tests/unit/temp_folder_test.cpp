// The library's temporary names and folder: names drawn from the system's generator, of
// the one pattern that the sweep knows; a generator that refuses makes no name and no
// copy; a folder that cannot be used is named in the message of either transfer.
#include <gtest/gtest.h>

#include <set>

#include "frame/messages.h"
#include "platform/faults.h"
#include "platform/paths.h"
#include "support/scratch.h"
#include "support/transfer_dirs.h"
#include "support/tree.h"
#include "transfer/temp_names.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

const uint32_t kTime = DosTime(2023, 6, 7, 8, 9, 10);
const std::string kFolderName(TempFolder.substr(0, TempFolder.size() - 1));

}  // namespace

TEST(TempNames, AreDrawnAtRandomAndKeepTheOnePattern) {
    std::set<std::string> names, heads;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = NewTempName();
        EXPECT_TRUE(IsTempName(name)) << name;
        names.insert(name);
        // Nothing of the process shows in a name: its first half varies as its second does.
        heads.insert(name.substr(0, 8));
    }
    EXPECT_EQ(names.size(), 1000u);
    EXPECT_GT(heads.size(), 990u);
    for (const char* other : {"0123456789ABCDEF.TMP", "0123456789abcdef.tmp",
                              "0123456789ABCDE.tmp", "0123456789ABCDEF0.tmp",
                              "0123456789ABCDEG.tmp", "0123456789ABCDEF.tmp.part", ""})
        EXPECT_FALSE(IsTempName(other)) << other;
    EXPECT_TRUE(IsTempName("0123456789ABCDEF.tmp"));
}

// When the system's generator refuses, no name is made from anything predictable: the
// copy is not written and the message says why; a move whose copy is in place deletes
// its source where it stands instead of renaming it into the folder first.
TEST(TempNames, AGeneratorThatRefusesMakesNoCopy) {
    for (const TransferOp& op : kTransferOps) {
        SCOPED_TRACE(op.name);
        {
            TransferDirs d(kTime);
            TransferArgs a = d.Args();
            a.DeleteSource = true;
            platform::FailCall(Call::SystemFunction036, 1, 0, true);
            EXPECT_FALSE(op.run(d.inst, a));
            platform::ResetFaults();
            EXPECT_EQ(d.inst.LastError.str(), msg::TempNameFailed + d.out + kFolderName);
            EXPECT_EQ(Snapshot(d.in), (Tree{{"A.BIN", d.Sent()}}));
            EXPECT_TRUE(Snapshot(d.out).empty());
        }
        {
            TransferDirs d(kTime);
            TransferArgs a = d.Args();
            a.DeleteSource = true;
            platform::FailCall(Call::SystemFunction036, 2, 0);  // the source's parking name
            EXPECT_TRUE(op.run(d.inst, a)) << d.inst.LastError.str();
            EXPECT_EQ(platform::CallCount(Call::SystemFunction036), 2);
            platform::ResetFaults();
            EXPECT_TRUE(Snapshot(d.in).empty());
            EXPECT_EQ(Snapshot(d.out), (Tree{{"A.BIN", d.Sent()}}));
        }
    }
}

// A file standing where a destination's, a second destination's or a staging directory's
// temporary folder belongs: the transfer fails, names that folder, and leaves the source
// and the file as they were. In a move's incoming directory the source is deleted where it
// stands instead, and the move succeeds.
TEST(TempFolder, AFolderThatCannotBeUsedIsNamedInTheMessage) {
    enum class Role { Dest, Second, Stage, Incoming };
    const struct {
        const char* name;
        Role role;
    } kRoles[] = {{"destination", Role::Dest},
                  {"second destination", Role::Second},
                  {"staging directory", Role::Stage},
                  {"incoming directory of a move", Role::Incoming}};
    for (const TransferOp& op : kTransferOps) {
        for (const auto& r : kRoles) {
            SCOPED_TRACE(std::string(op.name) + ", " + r.name);
            TransferDirs d(kTime);
            TransferArgs a = d.Args();
            std::string dir = d.out;
            if (r.role == Role::Second) a.SecondDir = dir = d.arc;
            if (r.role == Role::Stage) a.TempDir = dir = d.stage;
            if (r.role == Role::Incoming) {
                a.DeleteSource = true;
                dir = d.in;
            }
            WriteFile(dir + kFolderName, "not a folder");
            const bool done = op.run(d.inst, a);
            if (r.role == Role::Incoming) {
                EXPECT_TRUE(done) << d.inst.LastError.str();
                EXPECT_EQ(FileNames(d.in), std::vector<std::string>{kFolderName});
                EXPECT_EQ(Snapshot(d.out), (Tree{{"A.BIN", d.Sent()}}));
                continue;
            }
            EXPECT_FALSE(done);
            EXPECT_EQ(d.inst.LastError.str(), msg::TempFolderFailed + dir + kFolderName);
            EXPECT_EQ(Snapshot(d.in), (Tree{{"A.BIN", d.Sent()}}));
            EXPECT_EQ(FileNames(dir), std::vector<std::string>{kFolderName});
            for (const std::string& other : {d.out, d.arc, d.stage}) {
                if (other == dir) continue;
                EXPECT_TRUE(Snapshot(other).empty()) << other;
            }
        }
    }
}
