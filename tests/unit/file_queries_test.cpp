// Queries about one file of the working directory: existence with size, size, date.
#include <gtest/gtest.h>

#include <string>

#include "fileops/queries.h"
#include "frame/exports.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::platform::Call;

namespace {

// An instance registered under `key` with `dir` as its working directory.
struct InDir {
    int32_t key;
    InDir(int32_t k, const ScratchDir& dir) : key(k) {
        EXPECT_EQ(carrylib_InitFileLib(key, 10), 1);
        CarryString d = Str(dir.path());
        EXPECT_EQ(carrylib_SetCurrentDirectory(key, &d), 1);
    }
    ~InDir() { carrylib_CloseFileLib(key); }
};

// True when no handle to `path` is left open: an exclusive open succeeds.
bool NotHeld(const std::string& path) {
    return carry::platform::File::Open(path, carry::platform::Access::Read,
                                       carry::platform::ShareNone,
                                       carry::platform::Disposition::OpenExisting)
        .IsOpen();
}

}  // namespace

TEST(FileQueries, AnswerByPresenceSizeAndKind) {
    ScratchDir d;
    WriteFile(d / "DATA.BIN", "12345");
    WriteFile(d / "EMPTY.BIN", "");
    d.MakeSubdir("SUB");
    InDir in(0x4101, d);
    const uint32_t date = DosTime(2021, 6, 15, 10, 20, 30);

    const struct {
        std::string name;
        int32_t size;  // the record's Size
        uint8_t exists;
        int32_t sizeEx;
        bool dated;
    } cases[] = {
        {"DATA.BIN", 5, 0, 5, true},
        {"data.bin", 5, 0, 5, true},   // names are matched case-insensitively
        {"DATA.BIN", 4, 2, 5, true},
        {"DATA.BIN", -1, 2, 5, true},
        {"EMPTY.BIN", 0, 0, 0, true},  // an empty file: size 0, but it exists
        {"MISSING.BIN", 0, 1, 0, false},
        {"SUB", 0, 1, 0, false},       // a directory is no file
        {"", 0, 1, 0, false},          // the path is the working directory itself
    };
    for (const auto& c : cases) {
        TFileInfoRec rec = MakeRec(c.name, c.size, date);
        EXPECT_EQ(carrylib_IsFileExists(in.key, rec), c.exists) << c.name << " " << c.size;
        EXPECT_EQ(carrylib_GetFileSizeEx(in.key, rec), c.sizeEx) << c.name;
        EXPECT_EQ(carrylib_GetFileDateEx(in.key, rec) != 0, c.dated) << c.name;
    }
    EXPECT_TRUE(NotHeld(d / "DATA.BIN"));  // every query closed what it opened
}

TEST(FileQueries, AFailedSizeQueryMatchesARecordSizeOfMinusOne) {
    ScratchDir d;
    WriteFile(d / "DATA.BIN", "12345");
    InDir in(0x4102, d);
    const TFileInfoRec minusOne = MakeRec("DATA.BIN", -1, 0);
    carry::platform::FailCall(Call::GetFileSize, 1, 6);
    EXPECT_EQ(carrylib_IsFileExists(in.key, minusOne), 0);
    carry::platform::FailCall(Call::GetFileSize, 1, 6);
    EXPECT_EQ(carrylib_IsFileExists(in.key, MakeRec("DATA.BIN", 5, 0)), 2);
    carry::platform::FailCall(Call::GetFileSize, 1, 6);
    EXPECT_EQ(carrylib_GetFileSizeEx(in.key, minusOne), -1);
    carry::platform::ResetFaults();
    EXPECT_TRUE(NotHeld(d / "DATA.BIN"));
}

TEST(FileQueries, AccessAndSharingModesOfEachQuery) {
    ScratchDir d;
    WriteFile(d / "HELD.BIN", "123");
    InDir in(0x4103, d);
    const TFileInfoRec rec = MakeRec("HELD.BIN", 3, 0);
    const uint32_t date = carrylib_GetFileDateEx(in.key, rec);
    ASSERT_NE(date, 0u);

    const struct {
        const char* access;
        const char* share;
        uint8_t exists;  // opens for reading, sharing reading and writing
        int32_t sizeEx;  // opens for reading and writing, sharing reading only
    } cases[] = {
        {"w", "rw", 0, -1},  // another writer excludes the size query only
        {"r", "rw", 0, 3},
        {"r", "r", 0, -1},   // a reader that refuses writers excludes the size query
        {"r", "", 3, -1},
    };
    for (const auto& c : cases) {
        FileHolder holder(d / "HELD.BIN", c.access, c.share);
        ASSERT_TRUE(holder.holding()) << c.access << "/" << c.share;
        const std::string label = std::string(c.access) + "/" + c.share;
        EXPECT_EQ(carrylib_IsFileExists(in.key, rec), c.exists) << label;
        EXPECT_EQ(carrylib_GetFileSizeEx(in.key, rec), c.sizeEx) << label;
        EXPECT_EQ(carrylib_GetFileDateEx(in.key, rec), date) << label;  // reads the date anyway
    }
}

TEST(FileQueries, AReadOnlyFileGivesMinusOneSizeButStillExists) {
    ScratchDir d;
    if (!ReadOnlyEnforced(d)) GTEST_SKIP() << "read-only files stay writable for this user";
    WriteFile(d / "RO.BIN", "1234");
    ASSERT_TRUE(carry::platform::SetReadOnly(d / "RO.BIN", true));
    InDir in(0x4104, d);
    EXPECT_EQ(carrylib_GetFileSizeEx(in.key, MakeRec("RO.BIN", 4, 0)), -1);
    EXPECT_EQ(carrylib_IsFileExists(in.key, MakeRec("RO.BIN", 4, 0)), 0);
    EXPECT_EQ(carrylib_IsFileExists(in.key, MakeRec("RO.BIN", 9, 0)), 2);
    EXPECT_NE(carrylib_GetFileDateEx(in.key, MakeRec("RO.BIN", 4, 0)), 0u);
}

TEST(IsDirExists, TakesThePathUnchanged) {
    ScratchDir d;
    WriteFile(d / "f.txt", "x");
    const std::string plain = d.path().substr(0, d.path().size() - 1);
    EXPECT_TRUE(carry::IsDirExists(d.path()));
    EXPECT_TRUE(carry::IsDirExists(plain));
    EXPECT_FALSE(carry::IsDirExists(d / "f.txt"));
    EXPECT_FALSE(carry::IsDirExists(d / "f.txt\\"));
    EXPECT_FALSE(carry::IsDirExists(d / "missing\\"));
    EXPECT_FALSE(carry::IsDirExists(""));
}
