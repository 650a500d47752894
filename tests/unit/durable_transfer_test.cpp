// What a transfer promises about the moment it may be cut short: each copy is written out
// to the disk before the source of a move goes, the source is held from the copy to its
// deletion, and a copy that another transfer is still writing is never taken for a file
// delivered or for a free name.
#include <gtest/gtest.h>

#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/scratch.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

using Operation = bool (*)(TFileInstance&, const TransferArgs&);
const struct { const char* name; Operation run; } kOperations[] = {
    {"CopyFileExt", CopyFileExt}, {"CopyFileExt2", CopyFileExt2}};

const uint32_t kTime = DosTime(2023, 4, 5, 6, 7, 8);
const std::vector<uint8_t> kPayload = {'p', 'a', 'y', 'l', 'o', 'a', 'd'};

// A move of in\A.BIN, holding `bytes`, into out\, and into arc\ and through stage\ when
// asked; the directories are made under `root`.
TransferArgs MoveOfOneFile(ScratchDir& root, const std::vector<uint8_t>& bytes, bool second,
                           bool staged) {
    TransferArgs a;
    a.SourceDir = root.MakeSubdir("in");
    a.DestDir = root.MakeSubdir("out");
    if (second) a.SecondDir = root.MakeSubdir("arc");
    if (staged) a.TempDir = root.MakeSubdir("stage");
    WriteFile(a.SourceDir + "A.BIN", bytes);
    a.Rec = MakeRec("A.BIN", static_cast<int32_t>(bytes.size()), kTime);
    a.DeleteSource = true;
    return a;
}

// What the source looked like at each flush of a copy.
struct FlushWatch {
    std::string source;
    int flushes = 0;
    int sourceThere = 0;      // the source still stood at the flush
    int sourceHeld = 0;       // and no one else could open it
};

void AtFlush(void* p) {
    auto* w = static_cast<FlushWatch*>(p);
    ++w->flushes;
    w->sourceThere += Exists(w->source);
    platform::File other = platform::File::Open(
        w->source, platform::Access::Read,
        platform::ShareRead | platform::ShareWrite | platform::ShareDelete,
        platform::Disposition::OpenExisting);
    w->sourceHeld += !other.IsOpen();
    platform::BeforeCall(Call::FlushFileBuffers, 1, AtFlush, p);  // and at the next one
}

}  // namespace

TEST(DurableTransfer, EveryCopyIsWrittenOutWhileTheSourceIsHeldAndOnlyThenTheSourceGoes) {
    for (const auto& op : kOperations)
        for (bool second : {false, true})
            for (bool staged : {false, true}) {
                SCOPED_TRACE(testing::Message() << op.name << (second ? ", second" : "")
                                                << (staged ? ", staged" : ""));
                ScratchDir root;
                const std::vector<uint8_t> bytes = RandomBytes(150000, 9);
                const TransferArgs a = MoveOfOneFile(root, bytes, second, staged);
                FlushWatch watch{a.SourceDir + "A.BIN"};
                TFileInstance inst;
                platform::ResetFaults();
                platform::BeforeCall(Call::FlushFileBuffers, 1, AtFlush, &watch);
                ASSERT_TRUE(op.run(inst, a)) << inst.LastError.str();
                platform::ResetFaults();
                // One flush per copy, none through the source's read handle.
                const int copies = second ? 2 : 1;
                EXPECT_EQ(watch.flushes, copies);
                EXPECT_EQ(watch.sourceThere, copies);
                EXPECT_EQ(watch.sourceHeld, copies);
                EXPECT_FALSE(Exists(a.SourceDir + "A.BIN"));
                EXPECT_EQ(ReadAll(a.DestDir + "A.BIN"), bytes);
                if (second) {
                    EXPECT_EQ(ReadAll(a.SecondDir + "A.BIN"), bytes);
                }
            }
}

// A failed flush fails the transfer: the source stays and no copy does.
TEST(DurableTransfer, ACopyThatCannotBeWrittenOutFailsTheMove) {
    for (const auto& op : kOperations)
        for (int nth : {1, 2}) {
            SCOPED_TRACE(testing::Message() << op.name << ", flush " << nth);
            ScratchDir root;
            const TransferArgs a = MoveOfOneFile(root, kPayload, true, false);
            TFileInstance inst;
            platform::ResetFaults();
            platform::FailCall(Call::FlushFileBuffers, nth, 1117);
            EXPECT_FALSE(op.run(inst, a));
            platform::ResetFaults();
            EXPECT_FALSE(inst.LastError.empty());
            EXPECT_TRUE(Exists(a.SourceDir + "A.BIN"));
            EXPECT_EQ(FileNames(a.DestDir), std::vector<std::string>{});
            EXPECT_EQ(FileNames(a.SecondDir), std::vector<std::string>{});
        }
}

// A copy that another transfer is still writing (open with no sharing, marked to go if
// that transfer dies) can be neither read nor opened: it is neither a file delivered
// nor a free name, so nothing is written over it, beside it or in its place.
TEST(DurableTransfer, ACopyStillBeingWrittenIsNeitherDeliveredNorFree) {
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        ScratchDir root;
        const TransferArgs a = MoveOfOneFile(root, kPayload, false, false);
        platform::File inProgress =
            platform::File::OpenWithDelete(a.DestDir + "A.BIN", platform::Access::Write,
                                           platform::ShareNone, platform::Disposition::CreateNew);
        ASSERT_TRUE(inProgress.IsOpen());
        ASSERT_TRUE(inProgress.Write("payload", 7));
        ASSERT_TRUE(inProgress.SetLastWriteDos(kTime));
        ASSERT_TRUE(inProgress.MarkForDeletion(true));
        TFileInstance inst;
        platform::ResetFaults();
        EXPECT_FALSE(op.run(inst, a));
        EXPECT_FALSE(inst.LastError.empty());
        EXPECT_TRUE(Exists(a.SourceDir + "A.BIN"));
        ASSERT_TRUE(inProgress.MarkForDeletion(false));
        ASSERT_TRUE(inProgress.Close());
        EXPECT_EQ(FileNames(a.DestDir), std::vector<std::string>{"A.BIN"});
        EXPECT_EQ(ReadAll(a.DestDir + "A.BIN"), kPayload);
    }
}
