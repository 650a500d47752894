// Giving a file the date of its record, and deleting a file by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileops/date_delete.h"
#include "fileops/queries.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "queue/workdir.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::TFileInstance;
using carry::platform::Call;

namespace {

// "Ошибка открытия файла " in Windows-1251, written out byte by byte.
const std::string kOpenFailedBytes = "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xEE\xF2\xEA\xF0\xFB\xF2\xE8\xFF"
                                     "\x20\xF4\xE0\xE9\xEB\xE0\x20";

// The check here is EXPECT, not ASSERT, because ASSERT returns without a value and cannot stand in
// a function that returns one. A directory that is refused is therefore recorded as a failure, yet
// the instance is still handed back.
TFileInstance InstanceIn(const ScratchDir& d) {
    TFileInstance instance;
    EXPECT_TRUE(carry::SetCurrentDirectory(instance, d.path()));
    return instance;
}

// Reads the text through the exported call, as a caller of the library would, so it needs a key
// that is still open. Tests holding a TFileInstance read LastError directly instead.
std::string ErrorOf(int32_t key) {
    CarryString err{};
    carrylib_GetCopyFileErr(&err, key);
    return Text(err);
}

}  // namespace

TEST(SetFileAttr, TheDateSetIsReadBackAndTheErrorTextIsKept) {
    ScratchDir d;
    WriteFile(d / "DATA.TXT", "data");
    // The key ties the calls together: the instance must exist under it before the directory is
    // set, and every later export finds it by the same number until CloseFileLib.
    EXPECT_EQ(carrylib_InitFileLib(0x5101, 10), 1);
    const int32_t k = 0x5101;
    CarryString dir = Str(d.path());
    ASSERT_EQ(carrylib_SetCurrentDirectory(k, &dir), 1);
    // A failure first, so that the later successes show they leave the text alone.
    EXPECT_EQ(carrylib_SetFileAttr(k, MakeRec("NONE.TXT", 0, DosTime(2020, 1, 1, 0, 0, 0))), 0);
    const std::string before = ErrorOf(k);

    // All the seconds are even because an MS-DOS time counts them in steps of two: 58 is stored as
    // 29 and reads back as 58, while 59 could not come back unchanged.
    for (uint32_t date : {DosTime(1999, 12, 31, 23, 59, 58), DosTime(2024, 2, 29, 0, 0, 0),
                          DosTime(2010, 7, 4, 12, 30, 14)}) {
        const TFileInfoRec rec = MakeRec("DATA.TXT", 4, date);
        EXPECT_EQ(carrylib_SetFileAttr(k, rec), 1);
        EXPECT_EQ(carrylib_GetFileDateEx(k, rec), date);
    }
    EXPECT_EQ(ErrorOf(k), before);
    // The file has to be opened for writing to be dated, so this shows that the open does not
    // truncate it.
    EXPECT_EQ(ReadAll(d / "DATA.TXT"), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
    carrylib_CloseFileLib(k);
}

TEST(SetFileAttr, AFileThatDoesNotOpenForWritingNamesItsPath) {
    ScratchDir d;
    WriteFile(d / "HELD.TXT", "held");
    const uint32_t date = DosTime(2020, 5, 5, 5, 5, 4);

    // A holder that does not share writing blocks the open. The first row is refused although it
    // shares both ways, so SetFileAttr's own open must not share writing with others.
    const struct {
        const char* access;
        const char* share;
        bool dated;
    } holders[] = {
        {"w", "rw", false},  // another writer
        {"r", "r", false},   // a reader that does not share writing
        {"r", "", false},
        {"r", "rw", true},   // a reader that shares writing lets the date through
    };
    for (const auto& h : holders) {
        // A fresh instance for each row starts with an empty LastError, so a success can be
        // compared with "".
        TFileInstance instance = InstanceIn(d);
        FileHolder holder(d / "HELD.TXT", h.access, h.share);
        ASSERT_TRUE(holder.holding());
        const std::string label = std::string(h.access) + "/" + h.share;
        EXPECT_EQ(carry::SetFileAttr(instance, MakeRec("HELD.TXT", 4, date)), h.dated) << label;
        // The sums bind tighter than the conditional: a dated file expects "", any other the whole
        // message with its path.
        EXPECT_EQ(instance.LastError.str(), h.dated ? "" : kOpenFailedBytes + d / "HELD.TXT")
            << label;
    }

    TFileInstance missing = InstanceIn(d);
    EXPECT_FALSE(carry::SetFileAttr(missing, MakeRec("GONE.TXT", 4, date)));
    EXPECT_EQ(missing.LastError.str(), kOpenFailedBytes + d / "GONE.TXT");
    EXPECT_FALSE(carry::platform::IsExistingFile(d / "GONE.TXT"));  // nothing is created
}

TEST(SetFileAttr, AReadOnlyFileIsRefused) {
    ScratchDir d;
    if (!ReadOnlyEnforced(d)) GTEST_SKIP() << "read-only files stay writable for this user";
    WriteFile(d / "RO.TXT", "ro");
    ASSERT_TRUE(carry::platform::SetReadOnly(d / "RO.TXT", true));
    TFileInstance instance = InstanceIn(d);
    EXPECT_FALSE(carry::SetFileAttr(instance, MakeRec("RO.TXT", 2, DosTime(2020, 1, 1, 0, 0, 0))));
    EXPECT_EQ(instance.LastError.str(), kOpenFailedBytes + d / "RO.TXT");
}

TEST(SetFileAttr, TheMessageIsCutTo255Characters) {
    ScratchDir d;
    TFileInstance instance;
    // Set directly, since SetCurrentDirectory is not needed for a directory that does not exist.
    instance.CurrentDir = d.path() + std::string(200, 'p') + "\\";  // never listed or opened
    const std::string name(30, 'N');
    EXPECT_FALSE(carry::SetFileAttr(instance, MakeRec(name, 0, DosTime(2020, 1, 1, 0, 0, 0))));
    // Built from what CurrentDir holds. The lead is 22 bytes, so with a 20-character scratch path
    // the sum is 22 + 20 + 200 + 1 + 30 = 273, and the last 18 characters of the name are cut.
    const std::string full = kOpenFailedBytes + instance.CurrentDir.str() + name;
    ASSERT_GT(full.size(), 255u);
    EXPECT_EQ(instance.LastError.str(), full.substr(0, 255));
}

// Two refusals are tried after a successful open: a forced failure of the system call, then a date
// of 0, whose month and day fields are both zero.
TEST(SetFileAttr, ARefusedTimeFailsWithoutAMessageAndClosesTheFile) {
    ScratchDir d;
    WriteFile(d / "DATA.TXT", "data");
    TFileInstance instance = InstanceIn(d);
    instance.LastError = "earlier";
    const uint32_t date = DosTime(2015, 3, 3, 3, 3, 2);
    const uint32_t before = carry::GetFileDateEx(instance, MakeRec("DATA.TXT", 4, 0));

    // Armed only now, so that the first SetFileTime call to fail is the one made by SetFileAttr,
    // and cleared before the date is read again.
    carry::platform::FailCall(Call::SetFileTime, 1, 5);
    EXPECT_FALSE(carry::SetFileAttr(instance, MakeRec("DATA.TXT", 4, date)));
    carry::platform::ResetFaults();
    EXPECT_EQ(instance.LastError.str(), "earlier");
    EXPECT_EQ(carry::GetFileDateEx(instance, MakeRec("DATA.TXT", 4, 0)), before);
    // A time that is no MS-DOS date-time is refused the same way.
    EXPECT_FALSE(carry::SetFileAttr(instance, MakeRec("DATA.TXT", 4, 0)));
    EXPECT_EQ(instance.LastError.str(), "earlier");
    // Nothing is left open: the file can be deleted.
    EXPECT_TRUE(carry::DeleteFileEx(instance, "DATA.TXT"));
    EXPECT_FALSE(carry::platform::IsExistingFile(d / "DATA.TXT"));
}

TEST(DeleteFileEx, TrueWhenNoFileOfThatNameIsLeft) {
    ScratchDir d;
    WriteFile(d / "DATA.TXT", "data");
    WriteFile(d / "KEEP.TXT", "keep");
    d.MakeSubdir("SUB");
    EXPECT_EQ(carrylib_InitFileLib(0x5201, 10), 1);
    const int32_t k = 0x5201;
    CarryString dir = Str(d.path());
    ASSERT_EQ(carrylib_SetCurrentDirectory(k, &dir), 1);
    // Planted behind the exports' back; no deletion below, whether it removes something or not,
    // may change it.
    carry::FindInstance(k)->LastError = "earlier";

    CarryString data = Str("DATA.TXT");
    EXPECT_EQ(carrylib_DeleteFileEx(k, &data), 1);
    EXPECT_FALSE(Exists(d / "DATA.TXT"));
    EXPECT_EQ(carrylib_DeleteFileEx(k, &data), 1);  // again: nothing to delete
    CarryString sub = Str("SUB");
    EXPECT_EQ(carrylib_DeleteFileEx(k, &sub), 1);   // a directory is left alone
    EXPECT_TRUE(carry::platform::IsDirectory(d / "SUB"));
    CarryString none = Str("");
    EXPECT_EQ(carrylib_DeleteFileEx(k, &none), 1);  // the working directory itself
    EXPECT_TRUE(carry::platform::IsDirectory(d.path()));
    // The empty name must not sweep away the files in the directory either.
    EXPECT_TRUE(Exists(d / "KEEP.TXT"));
    EXPECT_EQ(ErrorOf(k), "earlier");
    carrylib_CloseFileLib(k);
}

TEST(DeleteFileEx, FalseWhenTheSystemRefuses) {
    ScratchDir d;
    WriteFile(d / "HELD.TXT", "held");
    TFileInstance instance = InstanceIn(d);
    {
        // The inner block limits the hold: the file is released at its end, and the later
        // deletions of HELD.TXT depend on that.
        FileHolder holder(d / "HELD.TXT", "r", "rw");  // no delete sharing
        ASSERT_TRUE(holder.holding());
        EXPECT_FALSE(carry::DeleteFileEx(instance, "HELD.TXT"));
        EXPECT_TRUE(Exists(d / "HELD.TXT"));
    }
    // A refused deletion reports only through its result, unlike a failed open in SetFileAttr.
    EXPECT_TRUE(instance.LastError.empty());
    // A condition rather than a skip, so the forced failure below is still tested where read-only
    // is not enforced.
    if (ReadOnlyEnforced(d)) {
        WriteFile(d / "RO.TXT", "ro");
        ASSERT_TRUE(carry::platform::SetReadOnly(d / "RO.TXT", true));
        EXPECT_FALSE(carry::DeleteFileEx(instance, "RO.TXT"));
        EXPECT_TRUE(Exists(d / "RO.TXT"));
    }
    // Nobody holds the file any more, so only the forced failure can refuse it. The same call
    // succeeding after the reset confirms that, and shows the refusal left the file in place.
    carry::platform::FailCall(Call::DeleteFileA, 1, 5);
    EXPECT_FALSE(carry::DeleteFileEx(instance, "HELD.TXT"));
    carry::platform::ResetFaults();
    EXPECT_TRUE(carry::DeleteFileEx(instance, "HELD.TXT"));
    EXPECT_FALSE(Exists(d / "HELD.TXT"));
}
