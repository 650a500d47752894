// The tests run with the library attached, as a loaded DLL would be.
#include <gtest/gtest.h>

#include "frame/registry.h"

namespace {
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { carry::AttachLibrary(); }
    void TearDown() override { carry::DetachLibrary(); }
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);
    return RUN_ALL_TESTS();
}
