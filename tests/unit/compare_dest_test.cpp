// The destination comparison: what it answers for each finding, and what it reads.
#include <gtest/gtest.h>

#include <optional>

#include "frame/interface_types.h"
#include "frame/messages.h"
#include "platform/faults.h"
#include "support/scratch.h"
#include "transfer/compare_dest.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

// Ten bytes, matching the size in the fixture's rec. The cases below differ from it in length
// ("01234") or in the last byte alone ("0123456780").
const std::string kSource = "0123456789";

// Gives each test its own source and destination directories, with a.txt present in the source
// only. Faults are reset on both sides of a test, so a failure injected by one cannot reach the
// next.
struct CompareDest : ::testing::Test {
    ScratchDir src, dst;
    TFileInstance inst;
    TFileInfoRec rec = MakeRec("a.txt", 10, 0);
    void SetUp() override {
        platform::ResetFaults();
        WriteFile(src / "a.txt", kSource);
        inst.CurrentDir = src.path();
    }
    void TearDown() override { platform::ResetFaults(); }
    // The comparison may rename rec in place, so a test that calls this again after a rename must
    // rebuild rec first.
    DestDecision Compare(bool flag) {
        return CompareDestFile(inst, dst.path(), rec, flag, src / "a.txt");
    }
};

}  // namespace

// A directory called a.txt is treated like a free name here, with either flag. The zero counts
// show that the decision is made without opening either file.
TEST_F(CompareDest, NoFileOrADirectoryOfThatNameIsAcceptedWithoutReading) {
    for (bool directory : {false, true}) {
        if (directory) dst.MakeSubdir("a.txt");
        for (bool flag : {false, true}) {
            platform::ResetFaults();
            const DestDecision d = Compare(flag);
            EXPECT_EQ(d.prefix, dst.path());
            EXPECT_FALSE(d.delivered);
            EXPECT_EQ(RecName(rec), "a.txt");
            EXPECT_TRUE(inst.LastError.empty());
            EXPECT_EQ(platform::CallCount(Call::ReadFile), 0);
            EXPECT_EQ(platform::CallCount(Call::CreateFileA), 0);
        }
    }
}

// Runs each finding with the flag off and on. The flag matters only where the files differ: off
// gives an empty prefix and a message, on gives the destination with a new name. Identical files
// count as delivered either way.
TEST_F(CompareDest, EachFindingWithEachFlag) {
    const std::string target = dst / "a.txt";
    struct Case {
        const char* what;
        std::string found;
        bool flag;
        std::optional<std::string> refusal;  // nullopt: written beside under a new name
        bool readsContent;                   //   or, when delivered, not written at all
        bool delivered = false;
    } cases[] = {
        {"sizes differ", "01234", false,
         "Файл назначения " + target + " существует и отличается по размеру", false},
        {"sizes differ, kept apart", "01234", true, std::nullopt, false},
        {"contents differ", "0123456780", false,
         "Файл назначения " + target + " существует и отличается содержимым", true},
        {"contents differ, kept apart", "0123456780", true, std::nullopt, true},
        {"identical: delivered already", kSource, false, std::nullopt, true, true},
        {"identical, flag set", kSource, true, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(target, c.found);
        // An earlier case may have renamed the record to a.txu, so it is built afresh.
        rec = MakeRec("a.txt", 10, 0);
        inst.LastError.clear();
        // Reset after the target is written and just before the call, so that the ReadAll of the
        // previous case does not count as a read by the comparison.
        platform::ResetFaults();
        const DestDecision answer = Compare(c.flag);
        EXPECT_EQ(answer.delivered, c.delivered);
        if (c.refusal) {
            EXPECT_EQ(answer.prefix, "");
            EXPECT_EQ(inst.LastError.str(), *c.refusal);
            EXPECT_EQ(RecName(rec), "a.txt");
        } else {
            EXPECT_EQ(answer.prefix, dst.path());
            EXPECT_TRUE(inst.LastError.empty());
            // The first free variant, or the name itself for the file delivered.
            EXPECT_EQ(RecName(rec), c.delivered ? "a.txt" : "a.txu");
        }
        // The contents are read only at equal size.
        EXPECT_EQ(platform::CallCount(Call::ReadFile) > 0, c.readsContent);
        // The file found is never touched.
        const std::vector<uint8_t> found(c.found.begin(), c.found.end());
        // Checked after the read count is taken, since ReadAll reads the file itself.
        EXPECT_EQ(ReadAll(target), found);
    }
}

TEST_F(CompareDest, EmptyFilesAreIdentical) {
    WriteFile(src / "e.txt", std::string());
    WriteFile(dst / "e.txt", std::string());
    // The record's size must be 0 to match. With no bytes to differ, the files count as delivered,
    // and the flag does not lead to a new name.
    rec = MakeRec("e.txt", 0, 0);
    const DestDecision d = CompareDestFile(inst, dst.path(), rec, true, src / "e.txt");
    EXPECT_TRUE(d.delivered);
    EXPECT_EQ(d.prefix, dst.path());
}

// The source found in its own directory is identical to itself, yet it is no copy.
TEST_F(CompareDest, TheSourceItselfIsNoDeliveredCopy) {
    // The destination is the source directory, so both paths name one file. Neither flag value may
    // report it as delivered, because a caller could then take the source for a finished copy.
    for (bool flag : {false, true}) {
        inst.LastError.clear();
        const DestDecision d = CompareDestFile(inst, src.path(), rec, flag, src / "a.txt");
        EXPECT_EQ(d.prefix, "");
        EXPECT_FALSE(d.delivered);
        EXPECT_EQ(inst.LastError.str(),
                  "Файл назначения \"" + (src / "a.txt") + "\" уже существует");
    }
}

// The last letter counts upwards: a.txt, a.txu and a.txv are taken, so the record becomes a.txw,
// still five characters long.
TEST_F(CompareDest, TheNewNameSkipsTakenVariantsAndKeepsItsLength) {
    WriteFile(dst / "a.txt", "other");
    WriteFile(dst / "a.txu", "x");
    WriteFile(dst / "a.txv", "x");
    EXPECT_EQ(Compare(true).prefix, dst.path());
    EXPECT_EQ(RecName(rec), "a.txw");

    // A name with nothing to count cannot be varied: MakeUniqueName's refusal stands.
    WriteFile(src / "-.-", kSource);
    // Five bytes against ten: the sizes differ, so with the flag set a new name is required, and
    // the refusal comes from the naming step.
    WriteFile(dst / "-.-", "other");
    rec = MakeRec("-.-", 10, 0);
    EXPECT_EQ(CompareDestFile(inst, dst.path(), rec, true, src / "-.-").prefix, "");
    EXPECT_EQ(inst.LastError.str(), msg::UniqueNameFailed + dst.path() + "-.-");
}

TEST_F(CompareDest, AnUnreadableFileIsARefusalNamingIt) {
    WriteFile(dst / "a.txt", kSource);
    // Both files have equal contents, so the comparison has to read them; holding one at a time
    // shows that the message names the file that could not be read.
    struct Case { std::string held; } cases[] = {{src / "a.txt"}, {dst / "a.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        FileHolder holder(c.held, "rw", "");
        // Without the hold the files would compare as identical and be delivered, so the test must
        // stop here if the child failed.
        ASSERT_TRUE(holder.holding());
        inst.LastError.clear();
        EXPECT_EQ(Compare(false).prefix, "");
        EXPECT_EQ(inst.LastError.str(), msg::CompareReadFailed + c.held + "\"");
    }
    // A read that fails in the middle of the CRC is a refusal too.
    FailCall(Call::ReadFile, 1, 23);
    inst.LastError.clear();
    // The flag is set, yet no new name is chosen: a failed read is not taken for differing
    // contents.
    EXPECT_EQ(Compare(true).prefix, "");
    EXPECT_EQ(inst.LastError.str(), msg::CompareReadFailed + (dst / "a.txt") + "\"");
}
