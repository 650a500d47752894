// The DLL's export directory and its imports.
#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "abi/carry_dll.h"

using carry::abi::CarryDll;

namespace {

// The export names in ascending byte order, GetFileSizeEx listed twice.
const std::vector<std::string> kExportNames = {
    "CloseFileLib",  "CopyFileExt",    "CopyFileExt2",          "DeleteFileEx",
    "GetArcFileName", "GetArcName",    "GetCopyFileErr",        "GetFileDateEx",
    "GetFileSizeEx", "GetFileSizeEx",  "GetFilesCount",         "GetFirstFile",
    "InitFileLib",   "IsFileExists",   "RescanSearchDirectory", "SetCurrentDirectory",
    "SetCurrentMask", "SetFileAttr",
};

class DllExports : public CarryDll {};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST_F(DllExports, ExportDirectoryHoldsSeventeenNamesInEighteenEntries) {
    const carry::platform::ExportDirectory dir = dll.Exports();
    ASSERT_TRUE(dir.found);
    EXPECT_EQ(Lower(dir.moduleName), "carrylib.dll");

    std::vector<std::string> names;
    for (const auto& e : dir.names) names.push_back(e.name);
    // The loader finds a name by bisection: the table must be in ascending byte order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Exactly these names, undecorated, and nothing else.
    EXPECT_EQ(names, kExportNames);
    EXPECT_EQ(dir.addresses.size(), 18u);

    std::set<uint32_t> slots;
    std::set<const void*> functions;
    for (const auto& e : dir.names) {
        SCOPED_TRACE(e.name);
        EXPECT_LT(e.index, dir.addresses.size());
        EXPECT_FALSE(e.forwarded);
        EXPECT_TRUE(slots.insert(e.index).second) << "slot " << e.index << " named twice";
        EXPECT_EQ(e.address, dll.Symbol(e.name));
        functions.insert(e.address);
    }
    // Every slot carries a name: nothing is exported by ordinal alone.
    EXPECT_EQ(slots.size(), dir.addresses.size());
    // The two GetFileSizeEx entries lead to one function; the other names each to its own.
    EXPECT_EQ(functions.size(), 17u);
    std::vector<const void*> sizeEntries;
    for (const auto& e : dir.names)
        if (e.name == "GetFileSizeEx") sizeEntries.push_back(e.address);
    ASSERT_EQ(sizeEntries.size(), 2u);
    EXPECT_EQ(sizeEntries[0], sizeEntries[1]);
    EXPECT_NE(sizeEntries[0], nullptr);
}

TEST_F(DllExports, ImportsOnlySystemDlls) {
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll",
                                          "advapi32.dll"};
    const std::vector<std::string> imports = dll.ImportedModules();
    EXPECT_FALSE(imports.empty());
    for (const std::string& name : imports)
        EXPECT_TRUE(system.count(Lower(name))) << "imports " << name;
}
