// The version resources of the built DLL and of carry.exe, read back as a host's installer
// or a file manager reads them, against the version the header states.
#include <array>

#include "abi/carry_dll.h"
#include "platform/version_info.h"

using carry::platform::VersionResource;

namespace {

// Swaps the file name of the running test program for `name`: C:\out\tests.exe gives
// C:\out\carry.exe. Without a backslash, npos + 1 wraps to 0, the whole path is erased and `name`
// comes back alone.
std::string BesideTests(const std::string& name) {
    std::string path = carry::platform::ProgramPath();
    path.erase(path.find_last_of('\\') + 1);
    return path + name;
}

struct VersionCase {
    const char* fileName;
    uint32_t fileType;  // 1 program, 2 DLL
    // GoogleTest finds this by argument-dependent lookup; without it a failure would show the
    // struct as raw bytes.
    friend void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.fileName; }
};

class VersionResources : public ::testing::TestWithParam<VersionCase> {};

}  // namespace

TEST_P(VersionResources, StateTheHeadersVersionAndTheFile) {
    const VersionCase& c = GetParam();
    const VersionResource resource(BesideTests(c.fileName));
    ASSERT_TRUE(resource.found()) << c.fileName << " has no version resource";

    // The header gives three parts; the fourth is expected to be 0.
    const std::array<uint16_t, 4> version = {CARRYLIB_VERSION_MAJOR, CARRYLIB_VERSION_MINOR,
                                             CARRYLIB_VERSION_PATCH, 0};
    EXPECT_EQ(resource.FileVersion(), version);
    EXPECT_EQ(resource.ProductVersion(), version);
    EXPECT_EQ(resource.FileType(), c.fileType);

    EXPECT_EQ(resource.Translation(), "040904B0");
    EXPECT_EQ(resource.Text("ProductName"), "carrylib");
    EXPECT_EQ(resource.Text("CompanyName"), "the carrylib developers");
    EXPECT_EQ(resource.Text("LegalCopyright"),
              "Copyright (c) 2026 the carrylib developers. MIT License.");
    // Text answers an optional, so a missing value compares unequal and fails here instead of
    // throwing.
    EXPECT_EQ(resource.Text("FileVersion"), CARRYLIB_VERSION_STRING);
    EXPECT_EQ(resource.Text("ProductVersion"), CARRYLIB_VERSION_STRING);
    EXPECT_EQ(resource.Text("OriginalFilename"), c.fileName);
    // The description tells the two builds apart.
    const std::string bits = sizeof(void*) == 8 ? "(64-bit)" : "(32-bit)";
    // A missing description becomes an empty text, which cannot hold `bits`, so it fails below.
    // `bits` follows the test program's own pointer size, so both builds must match.
    const std::string description = resource.Text("FileDescription").value_or("");
    EXPECT_NE(description.find(bits), std::string::npos) << description;
    EXPECT_EQ(resource.Text("NoSuchValue"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Built, VersionResources,
                         ::testing::Values(VersionCase{"carrylib.dll", 2},
                                           VersionCase{"carry.exe", 1}),
                         [](const auto& info) {
                             // GoogleTest allows no dot in these names, so the file name cannot
                             // serve. They must also be unique: a second case of the same fileType
                             // would clash.
                             return std::string(info.param.fileType == 2 ? "Dll" : "Carry");
                         });
