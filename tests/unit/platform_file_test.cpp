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
