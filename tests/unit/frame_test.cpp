// The instance registry and the export frame.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/exports.h"
#include "platform/paths.h"
#include "support/scratch.h"

using namespace carry::test;

namespace {

// Releases every instance the test registered under its keys.
struct Keys {
    // Holds one entry per Init call, so a key registered twice appears twice.
    std::vector<int32_t> keys;
    // Runs even when an ASSERT leaves the test early, so no instance stays behind to answer a
    // later test that uses the same key.
    ~Keys() {
        // One close releases one instance, and closing a key that has none changes nothing, so
        // surplus closes do no harm. Two Init(7) calls lead to eight closes of 7.
        for (int32_t k : keys)
            for (int i = 0; i < 4; ++i) carrylib_CloseFileLib(k);
    }
    // The key is recorded before the registration is checked, so the destructor covers it whatever
    // the result.
    int32_t Init(int32_t key, uint32_t batch = 100) {
        keys.push_back(key);
        EXPECT_EQ(carrylib_InitFileLib(key, batch), 1);
        return key;
    }
};

std::string CurrentDirOf(int32_t key) {
    // The working directory shows through a missing file's failed date message.
    TFileInfoRec rec = MakeRec("no-such-file", 0, DosTime(2020, 1, 1, 0, 0, 0));
    // This call is meant to fail: its message carries the full path, which is the working
    // directory followed by the name. It also replaces the message the instance held before.
    carrylib_SetFileAttr(key, rec);
    CarryString err{};
    carrylib_GetCopyFileErr(&err, key);
    return Text(err);
}

}  // namespace

TEST(InstanceRegistry, SameKeyTwiceReachesTheFirstUntilItIsClosed) {
    ScratchDir a, b;
    Keys keys;
    keys.Init(7);
    keys.Init(7);
    CarryString dirA = Str(a.path());
    ASSERT_EQ(carrylib_SetCurrentDirectory(7, &dirA), 1);  // reaches the first instance
    EXPECT_NE(CurrentDirOf(7).find(a.path()), std::string::npos);
    // Removes only the instance registered first; the key now leads to the second.
    carrylib_CloseFileLib(7);
    // The second instance never saw the directory: it still starts from C:\.
    EXPECT_NE(CurrentDirOf(7).find("C:\\no-such-file"), std::string::npos);
    carrylib_CloseFileLib(7);
    EXPECT_EQ(carrylib_SetCurrentDirectory(7, &dirA), 0);
}

TEST(InstanceRegistry, InstancesShareNoState) {
    ScratchDir a;
    Keys keys;
    // Zero and negative numbers are ordinary keys.
    keys.Init(0);
    keys.Init(-5);
    CarryString dirA = Str(a.path());
    ASSERT_EQ(carrylib_SetCurrentDirectory(0, &dirA), 1);
    EXPECT_NE(CurrentDirOf(0).find(a.path()), std::string::npos);
    EXPECT_NE(CurrentDirOf(-5).find("C:\\no-such-file"), std::string::npos);
}

TEST(InstanceRegistry, ClosingAnUnknownKeyChangesNothing) {
    ScratchDir a;
    Keys keys;
    keys.Init(11);
    CarryString dirA = Str(a.path());
    ASSERT_EQ(carrylib_SetCurrentDirectory(11, &dirA), 1);
    carrylib_CloseFileLib(12);
    EXPECT_NE(CurrentDirOf(11).find(a.path()), std::string::npos);
}

TEST(ExportFrame, UnknownKeyGivesTheDefaultOfEveryExport) {
    const int32_t k = 0x5eed;
    ScratchDir d;
    WriteFile(d / "A.TXT", "abc");
    CarryString dir = Str(d.path());
    CarryString mask = Str("*");
    CarryString name = Str("A.TXT");
    CarryString empty = Str("");
    TFileInfoRec rec = MakeRec("A.TXT", 3, 0);
    EXPECT_EQ(carrylib_SetCurrentDirectory(k, &dir), 0);
    carrylib_SetCurrentMask(k, &mask);
    EXPECT_EQ(carrylib_GetFilesCount(k), 0);
    carrylib_RescanSearchDirectory(k);
    // The file is there with the size the record gives, which a registered instance would answer
    // with 0. The 1 is therefore the frame's default and not a finding on disk.
    EXPECT_EQ(carrylib_IsFileExists(k, rec), 1);
    EXPECT_EQ(carrylib_GetFileSizeEx(k, rec), 0);
    EXPECT_EQ(carrylib_GetFileDateEx(k, rec), 0u);
    EXPECT_EQ(carrylib_SetFileAttr(k, rec), 0);
    EXPECT_EQ(carrylib_DeleteFileEx(k, &name), 0);
    EXPECT_EQ(carrylib_CopyFileExt(k, &dir, &dir, &empty, rec, &empty, 1, 1, 0), 0);
    EXPECT_EQ(carrylib_CopyFileExt2(k, &dir, &dir, &empty, rec, &empty, 1, 1, 0), 0);
    // Neither the delete nor the two moves above reached the file.
    EXPECT_TRUE(Exists(d / "A.TXT"));

    TFileInfoRec out;
    // A nonzero fill makes the comparison below prove that the whole record was cleared, not just
    // its NameLength.
    std::memset(&out, 0xAB, sizeof out);
    carrylib_GetFirstFile(&out, k);
    const TFileInfoRec zero{};
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);

    CarryString area;
    std::memset(&area, 0xCD, sizeof area);
    carrylib_GetCopyFileErr(&area, k);
    EXPECT_EQ(area.Length, 0);
    EXPECT_EQ(static_cast<uint8_t>(area.Chars[0]), 0xCD);  // only the length byte

    // Unlike the error reader, these two leave the caller's area wholly unwritten for an unknown
    // key, the length byte included.
    for (auto reader : {carrylib_GetArcName, carrylib_GetArcFileName}) {
        CarryString untouched;
        std::memset(&untouched, 0xEE, sizeof untouched);
        reader(&untouched, k);
        for (size_t i = 0; i < sizeof untouched; ++i)
            ASSERT_EQ(reinterpret_cast<uint8_t*>(&untouched)[i], 0xEE) << "byte " << i;
    }
}

TEST(ExportFrame, NewInstanceHasEmptyTexts) {
    Keys keys;
    keys.Init(21);
    CarryString area;
    for (auto reader : {carrylib_GetCopyFileErr, carrylib_GetArcName, carrylib_GetArcFileName}) {
        // Refilled for each reader, so a zero length must come from that reader's own write and
        // not from the one before it.
        std::memset(&area, 0x55, sizeof area);
        reader(&area, 21);
        EXPECT_EQ(area.Length, 0);
    }
}

TEST(ExportFrame, NullStringArgumentReadsAsEmpty) {
    Keys keys;
    keys.Init(22);
    EXPECT_EQ(carrylib_SetCurrentDirectory(22, nullptr), 0);
    EXPECT_EQ(carrylib_DeleteFileEx(22, nullptr), 1);  // C:\ + "" is a directory, no file
}

TEST(ExportFrame, BatchLimitKeepsItsLow16Bits) {
    ScratchDir d;
    const std::vector<std::string> names = {"F0.TXT", "F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT"};
    for (const auto& name : names) WriteFile(d / name, "x");
    Keys keys;
    // 0x10001 is 65537; taken whole, that limit would let all five files into the queue.
    keys.Init(23, 0x10001);  // low 16 bits: 1
    CarryString dir = Str(d.path());
    CarryString mask = Str("*.TXT");
    ASSERT_EQ(carrylib_SetCurrentDirectory(23, &dir), 1);
    carrylib_SetCurrentMask(23, &mask);
    // The scan must come before the deletions, since it fills the queue from the names on disk.
    carrylib_RescanSearchDirectory(23);
    // Empty the directory behind the library's back: only what the batch holds comes out.
    for (const auto& name : names) ASSERT_TRUE(carry::platform::DeletePath(d / name));
    int taken = 0;
    TFileInfoRec out;
    // A record with NameLength 0 marks the end. Here two calls return queued names and the third
    // finds the queue and the directory both empty, which ends the loop with taken at 2.
    for (carrylib_GetFirstFile(&out, 23); out.NameLength != 0; carrylib_GetFirstFile(&out, 23))
        ++taken;
    // A limit of 1 stops the scan once the queue holds 2 entries.
    EXPECT_EQ(taken, 2);
}
