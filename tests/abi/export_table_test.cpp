// The DLL's export directory, its imports, and the stack bytes every export removes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "abi/carry_dll.h"
#include "abi/stack_call.h"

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
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll"};
    const std::vector<std::string> imports = dll.ImportedModules();
    EXPECT_FALSE(imports.empty());
    for (const std::string& name : imports)
        EXPECT_TRUE(system.count(Lower(name))) << "imports " << name;
}

namespace {

// One export's argument slots, in order: k key, b batch limit, s address of a zeroed
// 256-byte area (string argument or result area), r a zeroed record by value (48 bytes),
// f a false flag.
struct StackCase {
    const char* name;
    const char* slots;
    uint32_t bytes;    // argument bytes the export must remove
    uint32_t mask;     // bits of EAX that hold the result; 0 for no result
    uint32_t result;   // the result for a key that no instance has
};

const StackCase kStackCases[] = {
    {"CloseFileLib", "k", 4, 0, 0},
    {"CopyFileExt", "ksssrsfff", 80, 0xFF, 0},
    {"CopyFileExt2", "ksssrsfff", 80, 0xFF, 0},
    {"DeleteFileEx", "ks", 8, 0xFF, 0},
    {"GetArcFileName", "sk", 8, 0, 0},
    {"GetArcName", "sk", 8, 0, 0},
    {"GetCopyFileErr", "sk", 8, 0, 0},
    {"GetFileDateEx", "kr", 52, 0xFFFFFFFF, 0},
    {"GetFileSizeEx", "kr", 52, 0xFFFFFFFF, 0},
    {"GetFilesCount", "k", 4, 0xFFFFFFFF, 0},
    {"GetFirstFile", "sk", 8, 0, 0},
    {"InitFileLib", "kb", 8, 0xFF, 1},
    {"IsFileExists", "kr", 52, 0xFF, 1},
    {"RescanSearchDirectory", "k", 4, 0, 0},
    {"SetCurrentDirectory", "ks", 8, 0xFF, 0},
    {"SetCurrentMask", "ks", 8, 0, 0},
    {"SetFileAttr", "kr", 52, 0xFF, 0},
};

constexpr uint32_t kStackKey = 0x0AB1CA11;

// The raw argument words of one case; the zeroed areas live as long as the object.
struct StackArgs {
    explicit StackArgs(const char* slots) {
        for (const char* c = slots; *c; ++c) {
            switch (*c) {
                case 'k': words.push_back(kStackKey); break;
                case 'b': words.push_back(1); break;
                case 'f': words.push_back(0); break;
                case 'r': words.insert(words.end(), 12, 0); break;
                case 's':
                    areas.emplace_back(256, 0);
                    words.push_back(static_cast<uint32_t>(
                        reinterpret_cast<uintptr_t>(areas.back().data())));
                    break;
                default: ADD_FAILURE() << "unknown slot " << *c;
            }
        }
    }
    uint32_t Bytes() const { return static_cast<uint32_t>(words.size() * 4); }

    std::vector<uint32_t> words;
    std::vector<std::vector<uint8_t>> areas;
};

uint32_t CallRaw(void* function, const StackArgs& args, uint32_t* result) {
    return carry_abi_call(function, args.words.data(), args.Bytes(), result);
}

}  // namespace

TEST_F(DllExports, EveryExportRemovesItsArgumentBytes) {
    ASSERT_EQ(std::size(kStackCases), 17u);
    void* close = dll.Symbol("CloseFileLib");
    void* setDir = dll.Symbol("SetCurrentDirectory");
    ASSERT_NE(close, nullptr);
    ASSERT_NE(setDir, nullptr);
    // SetCurrentDirectory(key, "C:\\"): 1 while an instance has the key, else 0.
    auto keyRegistered = [&] {
        StackArgs args("ks");
        args.areas[0][0] = 3;
        std::memcpy(&args.areas[0][1], "C:\\", 3);
        uint32_t result = 0xDEADBEEF;
        EXPECT_EQ(CallRaw(setDir, args, &result), 8u);
        return (result & 0xFF) == 1;
    };
    for (const StackCase& c : kStackCases) {
        SCOPED_TRACE(c.name);
        void* function = dll.Symbol(c.name);
        ASSERT_NE(function, nullptr);
        const StackArgs args(c.slots);
        ASSERT_EQ(args.Bytes(), c.bytes) << "case table";
        uint32_t result = 0xDEADBEEF;
        EXPECT_EQ(CallRaw(function, args, &result), c.bytes);
        if (c.mask != 0) {
            EXPECT_EQ(result & c.mask, c.result);
        }
        if (std::strcmp(c.name, "InitFileLib") == 0) {
            // Release the instance just registered, so every other call meets no key.
            EXPECT_TRUE(keyRegistered());
            EXPECT_EQ(CallRaw(close, StackArgs("k"), nullptr), 4u);
            EXPECT_FALSE(keyRegistered());
        }
    }
}
