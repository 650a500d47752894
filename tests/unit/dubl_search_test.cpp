// The search of the duplicates folder for a copy of the file delivered there already: it
// looks only at the names it can find there (digits, "-" and the record's name), so the
// other files that the folder holds cost a move of a taken name no directory read and no
// listed entry. Counted at the system-call seam, not timed.
#include <gtest/gtest.h>

#include "platform/call_trace.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/scratch.h"
#include "transfer/copy_file_ext.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

const uint32_t kTime = DosTime(2022, 5, 17, 9, 41, 12);

// What one move of a taken name read of the duplicates folder.
struct Reads {
    int ofDubl = 0;   // directory reads of DUBL\ itself
    int entries = 0;  // entries that the listings handed out beyond each first one
};

struct DublSearch : ::testing::Test {
    ScratchDir root;
    std::string src = root.MakeSubdir("in");
    std::string dst = root.MakeSubdir("out");
    std::string dubl = dst + "DUBL\\";
    std::string stage = root.MakeSubdir("stage");
    const std::vector<uint8_t> bytes = RandomBytes(3000, 7);

    void SetUp() override {
        platform::ResetFaults();
        ASSERT_TRUE(platform::MakeDirectory(dubl.substr(0, dubl.size() - 1)));
        WriteFile(dst + "A.DAT", "another file under the same name");
        WriteFile(src + "A.DAT", bytes);
    }
    void TearDown() override { platform::ResetFaults(); }

    // `count` stamped copies of other files, as a duplicates folder fills up.
    void FillDubl(int count) {
        char name[40];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "%06d-OTHER%05d.DAT", (i * 7919) % 240000, i);
            WriteFile(dubl + name, "x");
        }
    }
    // A copy of the source in DUBL\ under `stampedName`, dated as the record: this file
    // delivered there by a move that was cut short.
    void PutDelivered(const std::string& stampedName) {
        WriteFile(dubl + stampedName, bytes);
        platform::File f = platform::File::Open(dubl + stampedName, platform::Access::Write,
                                                platform::ShareNone,
                                                platform::Disposition::OpenExisting);
        ASSERT_TRUE(f.IsOpen() && f.SetLastWriteDos(kTime));
    }
    // Moves A.DAT with DestDubl (through the staging directory with `staged`), counting
    // what the move read of DUBL\.
    Reads MoveTaken(bool staged = false) {
        TransferArgs a;
        a.SourceDir = src;
        a.DestDir = dst;
        a.Rec = MakeRec("A.DAT", static_cast<int32_t>(bytes.size()), kTime);
        a.DeleteSource = true;
        a.DestDubl = true;
        if (staged) a.TempDir = stage;
        TFileInstance inst;
        Reads reads;
        platform::ResetFaults();
        {
            platform::DirectoryReadCounter counter;
            EXPECT_TRUE(CopyFileExt(inst, a)) << inst.LastError.str();
            reads.ofDubl = counter.byDirectory[platform::UpperAnsi(dubl)];
        }
        reads.entries = platform::CallCount(Call::FindNextFileA);
        EXPECT_FALSE(Exists(src + "A.DAT"));
        return reads;
    }
    // The files of DUBL\ whose names end with "-A.DAT".
    std::vector<std::string> CopiesOfA() {
        std::vector<std::string> copies;
        for (const std::string& name : FileNames(dubl))
            if (name.size() > 6 && name.compare(name.size() - 6, 6, "-A.DAT") == 0)
                copies.push_back(name);
        return copies;
    }
};

}  // namespace

TEST_F(DublSearch, AFullDuplicatesFolderCostsATakenNameWhatAnEmptyOneDoes) {
    for (const bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged" : "direct");
        for (const std::string& name : FileNames(dubl)) platform::DeletePath(dubl + name);
        WriteFile(src + "A.DAT", bytes);
        const Reads empty = MoveTaken(staged);
        ASSERT_EQ(CopiesOfA().size(), 1u);
        EXPECT_EQ(ReadAll(dubl + CopiesOfA()[0]), bytes);

        // The same move again with 2,000 other files in DUBL\ (and the first copy among
        // them, under an earlier stamp: the same stamp within one second is a taken name).
        ASSERT_TRUE(platform::MovePath(dubl + CopiesOfA()[0], dubl + "000001-A.DAT"));
        WriteFile(src + "A.DAT", RandomBytes(3000, 8));
        FillDubl(2000);
        const Reads full = MoveTaken(staged);
        EXPECT_EQ(full.ofDubl, empty.ofDubl);
        // The first copy differs from this source: it is listed and compared, the rest is
        // not.
        EXPECT_EQ(full.entries, empty.entries + 1);
        EXPECT_EQ(CopiesOfA().size(), 2u);
        // One listing of the candidates, and the search that the new name costs under Wine.
        EXPECT_LE(empty.ofDubl, 2);
    }
}

TEST_F(DublSearch, ACopyDeliveredAmongManyIsFoundAndNothingIsWritten) {
    FillDubl(2000);
    PutDelivered("120000-A.DAT");
    // Names that end like a candidate and are none: a stamp with letters, no stamp, and
    // another name that ends in "A.DAT".
    WriteFile(dubl + "12AB-A.DAT", bytes);
    WriteFile(dubl + "-A.DAT", bytes);
    WriteFile(dubl + "120000-XA.DAT", bytes);
    const size_t before = FileNames(dubl).size();
    const Reads reads = MoveTaken();
    EXPECT_EQ(FileNames(dubl).size(), before);
    EXPECT_EQ(ReadAll(dst + "A.DAT").size(), 32u);  // the file under the name stays
    // Only what the pattern can name is listed: the delivered copy and the two look-alikes
    // that end in "-A.DAT".
    EXPECT_LE(reads.entries, 2);
    EXPECT_EQ(reads.ofDubl, 1);  // the listing; no new name is created there
}
