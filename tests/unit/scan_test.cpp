// Readiness, counting, batch scanning, the queue and taking records from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileops/queries.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "frame/interface_types.h"
#include "platform/faults.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "queue/listed_name.h"
#include "queue/scan.h"
#include "queue/workdir.h"
#include "support/scratch.h"
#include "transfer/copy_file_ext.h"

using namespace carry::test;
using carry::TFileInstance;
using carry::platform::Call;
using carry::platform::CallCount;

namespace {

// An instance pointed at `dir` with `masks` and a batch limit.
TFileInstance MakeInstance(const ScratchDir& dir, const std::string& masks, uint16_t batch) {
    TFileInstance instance;
    instance.BatchLimit = batch;
    EXPECT_TRUE(carry::SetCurrentDirectory(instance, dir.path()));
    carry::SetCurrentMask(instance, masks);
    return instance;
}

// The record names of the queue, in queue order.
std::vector<std::string> Queued(const TFileInstance& instance) {
    std::vector<std::string> names;
    for (const auto& [key, info] : instance.FileQueue) names.push_back(carry::RecName(info.Rec));
    return names;
}

std::string NameOf(const TFileInfoRec& rec) { return carry::RecName(rec); }

bool IsZero(const TFileInfoRec& rec) {
    const TFileInfoRec zero{};
    return std::memcmp(&rec, &zero, sizeof rec) == 0;
}

// The entries that a listing of `pattern` returns, directories left out.
std::vector<carry::platform::DirEntry> ListFiles(const std::string& pattern) {
    std::vector<carry::platform::DirEntry> out;
    carry::platform::DirListing listing(pattern);
    carry::platform::DirEntry e;
    while (listing.Next(e))
        if (!e.IsDirectory()) out.push_back(e);
    return out;
}

}  // namespace

TEST(IsFileReady, NeedsContentAnExclusiveOpenAndTheListedSize) {
    ScratchDir d;
    WriteFile(d / "grow.txt", "12345");
    WriteFile(d / "shrink.txt", "12345");
    WriteFile(d / "same.txt", "12345");
    WriteFile(d / "empty.txt", "");
    TFileInstance instance = MakeInstance(d, "*", 10);

    std::vector<carry::platform::DirEntry> listed = ListFiles(d.path() + "*");
    ASSERT_EQ(listed.size(), 4u);
    // The size changes after the listing and before the open.
    WriteFile(d / "grow.txt", "123456");
    WriteFile(d / "shrink.txt", "1234");
    for (const auto& e : listed) {
        const bool expected = e.name == "same.txt";
        EXPECT_EQ(carry::IsFileReady(instance, e), expected) << e.name;
    }
    // Listed again, the grown and shrunk files are ready at their new sizes.
    for (const auto& e : ListFiles(d.path() + "*"))
        EXPECT_EQ(carry::IsFileReady(instance, e), e.name != "empty.txt") << e.name;

    // The test opens the file by its full listed name, not the record's cut form.
    const std::string longName(40, 'n');
    WriteFile(d / longName, "abc");
    carry::platform::DirEntry entry = ListFiles(d / longName).at(0);
    EXPECT_TRUE(carry::IsFileReady(instance, entry));
    // A file that has gone is not ready.
    ASSERT_TRUE(carry::platform::DeletePath(d / longName));
    EXPECT_FALSE(carry::IsFileReady(instance, entry));
}

TEST(IsFileReady, AFileHeldByAnotherProcessIsNotReadyUntilItIsClosed) {
    ScratchDir d;
    WriteFile(d / "HELD.TXT", "held");
    WriteFile(d / "FREE.TXT", "free");
    TFileInstance instance = MakeInstance(d, "*.TXT", 10);
    // Any holder excludes the test's exclusive open, whatever it shares.
    for (const char* share : {"", "rwd"}) {
        FileHolder holder(d / "HELD.TXT", "r", share);
        ASSERT_TRUE(holder.holding()) << share;
        EXPECT_EQ(carry::GetFilesCount(instance), 1) << share;
        carry::RescanSearchDirectory(instance);
        EXPECT_EQ(Queued(instance), std::vector<std::string>{"FREE.TXT"}) << share;
        holder.Release();
        EXPECT_EQ(carry::GetFilesCount(instance), 2) << share;
        carry::RescanSearchDirectory(instance);
        EXPECT_EQ(Queued(instance), (std::vector<std::string>{"FREE.TXT", "HELD.TXT"}));
    }
}

TEST(Scan, PassesOverEmptyFilesAndDirectoriesAndKeepsReadOnlyAndHiddenFiles) {
    ScratchDir d;
    WriteFile(d / "EMPTY.TXT", "");
    WriteFile(d / "ro.txt", "read only");
    WriteFile(d / "DATA.TXT", "data");
    d.MakeSubdir("SUB.TXT");  // a directory named like a record
    ASSERT_TRUE(carry::platform::SetReadOnly(d / "ro.txt", true));
    TFileInstance instance = MakeInstance(d, "*.TXT", 10);

    for (int round = 0; round < 2; ++round) {  // an empty file never becomes ready
        EXPECT_EQ(carry::GetFilesCount(instance), 2);
        carry::RescanSearchDirectory(instance);
        EXPECT_EQ(Queued(instance), (std::vector<std::string>{"DATA.TXT", "RO.TXT"}));
    }
    // A record carries the listed size and the listed last-write time.
    const TFileInfoRec& rec = instance.FileQueue.find("DATA.TXT")->second.Rec;
    EXPECT_EQ(rec.Size, 4);
    EXPECT_NE(rec.Time, 0u);
    EXPECT_EQ(rec.Time, carry::GetFileDateEx(instance, rec));  // read back from the file

    // Hidden files are queued too (dot-files are listed as hidden here).
    WriteFile(d / ".hid.txt", "h");
    if ((ListFiles(d / ".hid.txt").at(0).attributes & 0x2u) == 0)
        GTEST_SKIP() << "dot-files are not listed as hidden on this system";
    EXPECT_EQ(carry::GetFilesCount(instance), 3);
    carry::RescanSearchDirectory(instance);
    EXPECT_EQ(instance.FileQueue.count(".HID.TXT"), 1u);
}

TEST(Scan, RecordsHoldTheUpperCasedNameCutTo30WithZeroPadding) {
    ScratchDir d;
    const std::string longName = "abcdefghijklmnopqrstuvwxyz0123456789.txt";  // 40
    WriteFile(d / longName, "long");
    WriteFile(d / "readme.txt", "r");
    TFileInstance instance = MakeInstance(d, "*", 10);
    carry::RescanSearchDirectory(instance);
    ASSERT_EQ(instance.FileQueue.size(), 2u);

    TFileInfoRec first = carry::GetFirstFile(instance);
    EXPECT_EQ(first.NameLength, 30);
    EXPECT_EQ(std::string(first.Name, 30), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(first.Size, 4);
    // The record's path names a file that does not exist.
    EXPECT_EQ(carrylib_InitFileLib(0x3101, 1), 1);
    CarryString dir = Str(d.path());
    ASSERT_EQ(carrylib_SetCurrentDirectory(0x3101, &dir), 1);
    EXPECT_EQ(carrylib_IsFileExists(0x3101, first), 1);
    carrylib_CloseFileLib(0x3101);

    TFileInfoRec second = carry::GetFirstFile(instance);
    EXPECT_EQ(second.NameLength, 10);
    EXPECT_EQ(std::string(second.Name, 10), "README.TXT");
    for (int i = 10; i < 30; ++i) EXPECT_EQ(second.Name[i], 0) << i;
    for (uint8_t b : second.Reserved) EXPECT_EQ(b, 0);
}

TEST(Scan, NamesEqualInTheirFirst30CharactersGiveOneEntryOfTheLaterListed) {
    ScratchDir d;
    const std::string common(30, 'Q');
    WriteFile(d / (common + "_first.txt"), "1");
    WriteFile(d / (common + "_second.txt"), "22");
    std::vector<carry::platform::DirEntry> listed = ListFiles(d.path() + "*.TXT");
    ASSERT_EQ(listed.size(), 2u);

    TFileInstance instance = MakeInstance(d, "*.TXT", 10);
    EXPECT_EQ(carry::GetFilesCount(instance), 2);
    carry::RescanSearchDirectory(instance);
    ASSERT_EQ(Queued(instance), std::vector<std::string>{common});
    EXPECT_EQ(instance.FileQueue.begin()->second.Rec.Size,
              static_cast<int32_t>(listed.back().size));
}

TEST(Scan, BatchLimitTwoWithFiveFilesQueuesThreeAndTheFourthTakeRescans) {
    ScratchDir d;
    for (const char* n : {"E.TXT", "C.TXT", "A.TXT", "D.TXT", "B.TXT"}) WriteFile(d / n, n);
    TFileInstance instance = MakeInstance(d, "*.TXT", 2);

    carry::RescanSearchDirectory(instance);
    EXPECT_EQ(Queued(instance), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    EXPECT_TRUE(instance.MoreFiles);

    carry::platform::ResetFaults();
    for (const char* expected : {"A.TXT", "B.TXT", "C.TXT"}) {
        TFileInfoRec rec = carry::GetFirstFile(instance);
        EXPECT_EQ(NameOf(rec), expected);
        EXPECT_TRUE(instance.MoreFiles);  // a take leaves MoreFiles alone
        ASSERT_TRUE(carry::platform::DeletePath(d / expected));
    }
    EXPECT_EQ(CallCount(Call::FindFirstFileA), 0);  // takes from a filled queue list nothing

    // The queue is empty and MoreFiles is set: the fourth take scans again.
    TFileInfoRec fourth = carry::GetFirstFile(instance);
    EXPECT_EQ(CallCount(Call::FindFirstFileA), 1);
    EXPECT_EQ(NameOf(fourth), "D.TXT");
    EXPECT_FALSE(instance.MoreFiles);  // D and E fit in the batch
    EXPECT_EQ(NameOf(carry::GetFirstFile(instance)), "E.TXT");
    // Idle: a take answers 47 zero bytes without listing, though the files are still there.
    EXPECT_TRUE(IsZero(carry::GetFirstFile(instance)));
    EXPECT_TRUE(IsZero(instance.CurrentFile));
    EXPECT_EQ(CallCount(Call::FindFirstFileA), 1);
}

TEST(Scan, TheFirstEntryOfEveryListingIsAddedWithoutALimitTest) {
    ScratchDir d;
    for (const char* n : {"A1.TXT", "A2.TXT", "A3.TXT"}) WriteFile(d / n, "a");

    // BatchLimit 0: the first entry is never followed by a test, the second is.
    TFileInstance zero = MakeInstance(d, "*.TXT", 0);
    carry::RescanSearchDirectory(zero);
    EXPECT_EQ(Queued(zero), (std::vector<std::string>{"A1.TXT", "A2.TXT"}));
    EXPECT_TRUE(zero.MoreFiles);

    // Listings of one entry each run past the limit without stopping.
    WriteFile(d / "B1.TXT", "b");
    WriteFile(d / "C1.TXT", "c");
    TFileInstance single = MakeInstance(d, "B*,C*,A1*", 1);
    carry::RescanSearchDirectory(single);
    EXPECT_EQ(Queued(single), (std::vector<std::string>{"A1.TXT", "B1.TXT", "C1.TXT"}));
    EXPECT_FALSE(single.MoreFiles);

    // The test follows a further entry whether or not it was added, and stops the masks.
    WriteFile(d / "D1.TXT", "d");
    WriteFile(d / "D2.TXT", "");  // not ready
    WriteFile(d / "D3.TXT", "d");
    WriteFile(d / "E1.TXT", "e");
    TFileInstance stop = MakeInstance(d, "B*,C*,D*,E*", 1);
    carry::RescanSearchDirectory(stop);
    EXPECT_EQ(Queued(stop), (std::vector<std::string>{"B1.TXT", "C1.TXT", "D1.TXT"}));
    EXPECT_TRUE(stop.MoreFiles);

    // Below the limit every mask is listed to its end.
    TFileInstance all = MakeInstance(d, "E*,D*,A*", 100);
    carry::RescanSearchDirectory(all);
    EXPECT_EQ(Queued(all), (std::vector<std::string>{"A1.TXT", "A2.TXT", "A3.TXT", "D1.TXT",
                                                     "D3.TXT", "E1.TXT"}));
    EXPECT_FALSE(all.MoreFiles);
}

TEST(Scan, QueueStatesIdleArmedAndFilled) {
    ScratchDir d;
    WriteFile(d / "ONE.TXT", "1");
    WriteFile(d / "TWO.TXT", "2");
    EXPECT_EQ(carrylib_InitFileLib(0x3201, 10), 1);
    const int32_t k = 0x3201;
    CarryString dir = Str(d.path());
    CarryString mask = Str("*.TXT");
    ASSERT_EQ(carrylib_SetCurrentDirectory(k, &dir), 1);
    carrylib_SetCurrentMask(k, &mask);
    TFileInstance& instance = *carry::FindInstance(k);
    TFileInfoRec out;

    // Idle (new instance): nothing is listed, 47 zero bytes come back.
    carry::platform::ResetFaults();
    std::memset(&out, 0x77, sizeof out);
    carrylib_GetFirstFile(&out, k);
    EXPECT_TRUE(IsZero(out));
    EXPECT_EQ(CallCount(Call::FindFirstFileA), 0);

    // Counting arms the queue without filling it; the take then scans.
    EXPECT_EQ(carrylib_GetFilesCount(k), 2);
    EXPECT_TRUE(instance.MoreFiles);
    EXPECT_TRUE(instance.FileQueue.empty());
    carrylib_GetFirstFile(&out, k);
    EXPECT_EQ(NameOf(out), "ONE.TXT");

    // Filled: a count of 0 leaves the queued entry, and MoreFiles follows the count.
    FileHolder holder(d / "TWO.TXT", "r", "");
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(carrylib_GetFilesCount(k), 1);  // ONE.TXT still ready
    WriteFile(d / "ONE.TXT", "");              // now nothing is ready
    EXPECT_EQ(carrylib_GetFilesCount(k), 0);
    EXPECT_FALSE(instance.MoreFiles);
    carrylib_GetFirstFile(&out, k);
    EXPECT_EQ(NameOf(out), "TWO.TXT");  // taken from the queue though it is held
    carrylib_GetFirstFile(&out, k);
    EXPECT_TRUE(IsZero(out));

    // RescanSearchDirectory releases what is queued and refills from the directory.
    holder.Release();
    EXPECT_EQ(carrylib_GetFilesCount(k), 1);
    carrylib_RescanSearchDirectory(k);
    carrylib_RescanSearchDirectory(k);
    EXPECT_EQ(Queued(instance), std::vector<std::string>{"TWO.TXT"});
    EXPECT_FALSE(instance.MoreFiles);
    // A rescan that finds nothing leaves the instance idle.
    WriteFile(d / "TWO.TXT", "");
    carrylib_RescanSearchDirectory(k);
    EXPECT_TRUE(instance.FileQueue.empty());
    EXPECT_FALSE(instance.MoreFiles);
    carrylib_CloseFileLib(k);
}

TEST(Scan, MissingDirectoryAndUnmatchedMasksGiveNothingAndNoMessage) {
    ScratchDir d;
    WriteFile(d / "A.TXT", "a");
    TFileInstance instance = MakeInstance(d, "*.NONE, *.TXT", 10);
    instance.CurrentDir = d.path() + "gone\\";
    instance.LastError = "kept";
    EXPECT_EQ(carry::GetFilesCount(instance), 0);
    carry::RescanSearchDirectory(instance);
    EXPECT_TRUE(instance.FileQueue.empty());
    EXPECT_TRUE(IsZero(carry::GetFirstFile(instance)));
    EXPECT_EQ(instance.LastError.str(), "kept");
}

TEST(Scan, QueueOrderFollowsTheUserLocaleNotByteOrder) {
    ScratchDir d;
    // Word sort ignores the hyphen: A-C sorts after AB, byte order puts it first.
    for (const char* n : {"a-c.txt", "ab.txt", "aa.txt"}) WriteFile(d / n, n);
    TFileInstance instance = MakeInstance(d, "*.txt", 10);
    carry::RescanSearchDirectory(instance);
    EXPECT_EQ(Queued(instance), (std::vector<std::string>{"AA.TXT", "AB.TXT", "A-C.TXT"}));
}

TEST(Scan, CyrillicNamesAreUpperCasedAndOrderedByTheRussianLocale) {
    if (!RussianLocale()) GTEST_SKIP() << "needs the Russian locale (code page 1251)";
    ScratchDir d;
    // я (ff) and ё (b8) upper-case differently under 1251 and 1252.
    for (const char* n : {"я.txt", "ж.txt", "ё.txt", "е.txt", "b.txt"}) WriteFile(d / n, n);
    ASSERT_EQ(ListFiles(d.path() + "*").size(), 5u);
    EXPECT_EQ(carrylib_InitFileLib(0x3301, 10), 1);
    const int32_t k = 0x3301;
    CarryString dir = Str(d.path());
    CarryString mask = Str("*.TXT");
    ASSERT_EQ(carrylib_SetCurrentDirectory(k, &dir), 1);
    carrylib_SetCurrentMask(k, &mask);
    carrylib_RescanSearchDirectory(k);

    // Ё sorts between Е and Ж in Russian, though its code (a8) is below both.
    const std::vector<std::vector<uint8_t>> expected = {
        {'B', '.', 'T', 'X', 'T'},
        {0xC5, '.', 'T', 'X', 'T'},
        {0xA8, '.', 'T', 'X', 'T'},
        {0xC6, '.', 'T', 'X', 'T'},
        {0xDF, '.', 'T', 'X', 'T'},
    };
    for (const auto& bytes : expected) {
        TFileInfoRec out;
        carrylib_GetFirstFile(&out, k);
        ASSERT_EQ(out.NameLength, bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(out.Name, out.Name + out.NameLength), bytes);
        // The upper-cased record still names the file: names reopen case-insensitively.
        EXPECT_EQ(carrylib_IsFileExists(k, out), 0);
    }
    TFileInfoRec out;
    carrylib_GetFirstFile(&out, k);
    EXPECT_TRUE(IsZero(out));
    carrylib_CloseFileLib(k);
}

TEST(ArcTexts, NewInstanceReadsEmptyAndLongNamesAreCutTo255) {
    EXPECT_EQ(carrylib_InitFileLib(0x3401, 10), 1);
    const int32_t k = 0x3401;
    CarryString area;
    std::memset(&area, 0x5A, sizeof area);
    carrylib_GetArcName(&area, k);
    EXPECT_EQ(area.Length, 0);
    carrylib_GetArcFileName(&area, k);
    EXPECT_EQ(area.Length, 0);

    TFileInstance& instance = *carry::FindInstance(k);
    instance.ArcName = "D:\\arc\\";
    instance.ArcFileName = std::string(300, 'f');
    carrylib_GetArcName(&area, k);
    EXPECT_EQ(Text(area), "D:\\arc\\");
    carrylib_GetArcFileName(&area, k);
    EXPECT_EQ(Text(area), std::string(255, 'f'));
    carrylib_CloseFileLib(k);
}

// A record handed out since the last scan names its source by the name it was listed
// under, which Wine finds without reading the whole directory; any other record (made
// by the host, cut to 30 characters, of another directory, or from before the scan)
// names it by the record's own name. The transfers move such a file as before.
TEST(Scan, ARecordHandedOutOpensItsSourceByTheListedName) {
    ScratchDir d;
    const std::string longName = "a-name-of-more-than-thirty-characters.dat";
    WriteFile(d / "report.dat", "lower");
    WriteFile(d / longName, "long");
    TFileInstance instance = MakeInstance(d, "*.dat", 10);
    carry::RescanSearchDirectory(instance);
    const TFileInfoRec cut = carry::GetFirstFile(instance);
    const TFileInfoRec report = carry::GetFirstFile(instance);
    ASSERT_EQ(carry::RecName(report), "REPORT.DAT");
    EXPECT_EQ(carry::SourceOpenPath(instance, d.path(), report), d / "report.dat");
    EXPECT_EQ(carry::SourceOpenPath(instance, d.path(), cut), d.path() + carry::RecName(cut));
    EXPECT_EQ(carry::SourceOpenPath(instance, d / "other\\", report), d / "other\\REPORT.DAT");
    EXPECT_EQ(carry::SourceOpenPath(instance, d.path(), MakeRec("OTHER.DAT", 1, 0)),
              d / "OTHER.DAT");

    const std::string out = d.MakeSubdir("out");
    carry::TransferArgs a;
    a.SourceDir = d.path();
    a.DestDir = out;
    a.Rec = report;
    a.DeleteSource = true;
    EXPECT_TRUE(carry::CopyFileExt(instance, a));
    EXPECT_EQ(FileNames(d.path()), std::vector<std::string>{longName});
    EXPECT_EQ(FileNames(out), std::vector<std::string>{"REPORT.DAT"});

    // A new scan forgets what the one before handed out.
    carry::RescanSearchDirectory(instance);
    EXPECT_EQ(carry::SourceOpenPath(instance, d.path(), report), d / "REPORT.DAT");
}
