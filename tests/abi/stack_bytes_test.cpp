// The stack bytes every export removes: 32-bit stdcall only, where the callee pops its
// arguments (a 64-bit DLL has the caller own its stack).
#include <cstring>
#include <vector>

#include "abi/carry_dll.h"
#include "abi/stack_call.h"

using carry::abi::CarryDll;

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

class DllStack : public CarryDll {};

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

TEST_F(DllStack, EveryExportRemovesItsArgumentBytes) {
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
