// A host's use of the DLL's exports, found by name, and unloading the DLL.
#include <cstring>

#include "abi/carry_dll.h"
#include "platform/paths.h"
#include "support/scratch.h"

using carry::abi::CarryDll;
using carry::abi::DllPath;
using namespace carry::test;

namespace {

// The 47 bytes of a record as the DLL wrote them, with the byte after them.
struct RawRecord {
    uint8_t bytes[64];
    TFileInfoRec* Area() { return reinterpret_cast<TFileInfoRec*>(bytes); }
    std::string Name() const {
        return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
    }
    uint32_t Word(int offset) const {
        return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
               static_cast<uint32_t>(bytes[offset + 3]) << 24;
    }
};

class DllHost : public CarryDll {};

}  // namespace

TEST_F(DllHost, HostDrainsADirectoryThroughTheExports) {
    const auto init = CARRY_FN(InitFileLib);
    const auto close = CARRY_FN(CloseFileLib);
    const auto setDir = CARRY_FN(SetCurrentDirectory);
    const auto setMask = CARRY_FN(SetCurrentMask);
    const auto count = CARRY_FN(GetFilesCount);
    const auto first = CARRY_FN(GetFirstFile);
    const auto remove = CARRY_FN(DeleteFileEx);
    const auto setAttr = CARRY_FN(SetFileAttr);
    const auto error = CARRY_FN(GetCopyFileErr);
    ASSERT_FALSE(HasFailure());

    ScratchDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        WriteFile(dir / name, std::string("abc"));
    WriteFile(dir / "skip.dat", std::string("not matched"));

    const int32_t key = 0x5E55;
    // Only the low 16 bits count: batches of 2, so a scan queues three files.
    ASSERT_EQ(init(key, 0x10002), 1);
    const CarryString dirText = Str(dir.path());
    ASSERT_EQ(setDir(key, &dirText), 1);
    const CarryString mask = Str("*.txt");
    setMask(key, &mask);
    EXPECT_EQ(count(key), 5);

    RawRecord rec;
    std::memset(rec.bytes, 0xCC, sizeof rec.bytes);
    first(rec.Area(), key);
    EXPECT_EQ(rec.Name(), "A.TXT");
    for (int i = 6; i < 31; ++i) EXPECT_EQ(rec.bytes[i], 0) << "name byte " << i;
    EXPECT_EQ(rec.Word(31), 3u);  // Size
    uint32_t written = 0;
    ASSERT_TRUE(carry::platform::LastWriteDosOf(dir / "a.txt", written));
    EXPECT_EQ(rec.Word(35), written);  // Time
    for (int i = 39; i < 47; ++i) EXPECT_EQ(rec.bytes[i], 0) << "reserved byte " << i;
    EXPECT_EQ(rec.bytes[47], 0xCC) << "wrote past the 47-byte record";

    // A file that arrives now waits for the next scan: the batch of three is handed
    // out first, then the scan inside the fourth take finds it.
    WriteFile(dir / "ab.txt", std::string("abc"));
    std::vector<std::string> taken = {rec.Name()};
    for (int i = 0; i < 3; ++i) {
        const CarryString name = Str(taken.back());
        EXPECT_EQ(remove(key, &name), 1);
        first(rec.Area(), key);
        taken.push_back(rec.Name());
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "AB.TXT"}));
    EXPECT_FALSE(Exists(dir / "a.txt"));

    CarryString text;
    std::memset(&text, 0xCC, sizeof text);
    error(&text, key);
    EXPECT_EQ(text.Length, 0);  // a new instance has no message

    // A failure leaves its message, a length-prefixed text that names the file.
    EXPECT_EQ(setAttr(key, MakeRec("NO-SUCH.TXT", 1, DosTime(2020, 1, 1, 0, 0, 0))), 0);
    error(&text, key);
    const std::string message = Text(text);
    const std::string path = dir.path() + "NO-SUCH.TXT";
    ASSERT_GE(message.size(), path.size());
    EXPECT_EQ(message.substr(message.size() - path.size()), path);

    close(key);
    EXPECT_EQ(setDir(key, &dirText), 0);
    error(&text, key);
    EXPECT_EQ(text.Length, 0);
}

TEST_F(DllHost, FreeingWithInstancesLeftAndLoadingAgainWorks) {
    ScratchDir dir;
    const CarryString dirText = Str(dir.path());
    const CarryString mask = Str("*.a,*.b");
    const int32_t key = 0x10AD;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Loading afresh frees the load before, with the instances it left behind.
        ASSERT_TRUE(dll.Load(DllPath())) << dll.Error();
        const auto init = CARRY_FN(InitFileLib);
        const auto setDir = CARRY_FN(SetCurrentDirectory);
        const auto setMask = CARRY_FN(SetCurrentMask);
        ASSERT_FALSE(HasFailure());
        // A fresh load starts from an empty registry: the key left behind is gone.
        EXPECT_EQ(setDir(key, &dirText), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(init(key, 10), 1);
        EXPECT_EQ(setDir(key, &dirText), 1);
        setMask(key, &mask);
    }
    EXPECT_TRUE(dll.Free());
}
