// The file wrapper's promises that the transfers build on.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "support/scratch.h"

using namespace carry::platform;
using carry::test::ScratchDir;

TEST(PlatformFile, ReservingSpaceLeavesTheEndOfFileWhereItIs) {
    ScratchDir d;
    File f = File::Open(d / "reserved", Access::Write, ShareNone, Disposition::CreateNew);
    ASSERT_TRUE(f.IsOpen());
    f.ReserveSpace(1 << 20);  // may be refused; it must never make the file look longer
    EXPECT_EQ(f.Size32(), 0u);
    const char data[3] = {'a', 'b', 'c'};
    ASSERT_TRUE(f.Write(data, sizeof data));
    EXPECT_EQ(f.Size32(), 3u);
    f.Close();
    EXPECT_EQ(carry::test::ReadAll(d / "reserved").size(), 3u);
}

TEST(PlatformFile, CreateNewNeverReplaces) {
    ScratchDir d;
    carry::test::WriteFile(d / "taken", "old");
    File f = File::Open(d / "taken", Access::Write, ShareNone, Disposition::CreateNew);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_NE(f.Error(), 0u);
    const auto bytes = carry::test::ReadAll(d / "taken");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
}
