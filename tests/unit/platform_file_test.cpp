// The file wrapper's promise that the transfers build on.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/scratch.h"

using namespace carry::platform;
using carry::test::ScratchDir;

TEST(PlatformFile, CreateNewNeverReplaces) {
    ScratchDir d;
    carry::test::WriteFile(d / "taken", "old");
    File f = File::Open(d / "taken", Access::Write, ShareNone, Disposition::CreateNew);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_NE(f.Error(), 0u);
    const auto bytes = carry::test::ReadAll(d / "taken");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
}

// A file marked for deletion goes when its handle closes, and nobody else can open it
// meanwhile; taking the mark back keeps it.
TEST(PlatformFile, AMarkedFileGoesWithItsHandleUnlessTheMarkIsTakenBack) {
    ScratchDir d;
    for (bool takeBack : {false, true}) {
        SCOPED_TRACE(takeBack ? "mark taken back" : "marked");
        File f = File::OpenWithDelete(d / "new", Access::Write, ShareNone, Disposition::CreateNew);
        ASSERT_TRUE(f.IsOpen());
        ASSERT_TRUE(f.MarkForDeletion(true));
        ASSERT_TRUE(f.Write("data", 4));
        File other = File::Open(d / "new", Access::Read, ShareRead | ShareWrite | ShareDelete,
                                Disposition::OpenExisting);
        EXPECT_FALSE(other.IsOpen());
        if (takeBack) {
            ASSERT_TRUE(f.MarkForDeletion(false));
        }
        ASSERT_TRUE(f.Flush());
        ASSERT_TRUE(f.Close());
        EXPECT_EQ(carry::test::Exists(d / "new"), takeBack);
    }
    // Without delete access the mark is refused.
    File plain = File::Open(d / "plain", Access::Write, ShareNone, Disposition::CreateNew);
    ASSERT_TRUE(plain.IsOpen());
    EXPECT_FALSE(plain.MarkForDeletion(true));
    plain.Close();
    EXPECT_TRUE(carry::test::Exists(d / "plain"));
}
