// The host's system layer: which names the library cannot take, real sizes past 32 bits,
// directories made with their parents, its own text files, a directory's changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/host/directory_changes.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"
#include "platform/paths.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::host::ListedName;
using carry::platform::Call;

namespace {

const std::string kChinese = "\xE6\x8A\xA5\xE5\x91\x8A.txt";  // 报告.txt
const std::string kCyrillicUtf8 = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";  // отчёт.txt
const std::string kCyrillic1251 = "\xEE\xF2\xF7\xB8\xF2.txt";

const ListedName* Find(const std::vector<ListedName>& names, const std::string& utf8) {
    for (const ListedName& n : names)
        if (n.utf8 == utf8) return &n;
    return nullptr;
}

}  // namespace

TEST(HostLayer, ListsEveryMatchingFileOnceAndTellsWhichTheCodePageHolds) {
    ScratchDir dir;
    WriteFile(dir / "plain.txt", "p");
    WriteFile(dir / "other.dat", "d");
    dir.MakeSubdir("sub.txt");
    ASSERT_TRUE(carry::host::WriteFileNamedInUtf8(dir.path(), kChinese, "c"));

    // plain.txt matches both masks and is listed once; the directory is no file.
    const std::vector<ListedName> names = carry::host::ListFileNames(dir.path(), {"*.txt", "p*"});
    EXPECT_EQ(names.size(), 2u);
    const ListedName* plain = Find(names, "plain.txt");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->ansiHolds);
    EXPECT_EQ(plain->ansi, "plain.txt");
    const ListedName* chinese = Find(names, kChinese);
    ASSERT_NE(chinese, nullptr);
    EXPECT_FALSE(chinese->ansiHolds);
    EXPECT_EQ(Find(names, "other.dat"), nullptr);
    EXPECT_EQ(Find(names, "sub.txt"), nullptr);

    EXPECT_TRUE(carry::host::ListFileNames(dir / "missing\\", {"*"}).empty());
    EXPECT_TRUE(carry::host::RemoveFileNamedInUtf8(dir.path(), kChinese));
    EXPECT_FALSE(carry::host::FileNamedInUtf8Exists(dir.path(), kChinese));
}

// A directory name lost to a failed conversion would leave the bare mask or name, which
// the system takes relative to the process's current directory: a file of the same name
// stands there and in the scratch directory.
TEST(HostLayer, ADirectoryThatCannotBeConvertedListsNothing) {
    ScratchDir dir;
    const std::string name = "host-layer-probe.txt";
    WriteFile(dir / name, "scratch");
    WriteFile(name, "current directory");
    ASSERT_TRUE(Exists(name)) << "the current directory takes no file";
    ASSERT_EQ(carry::host::ListFileNames(dir.path(), {name}).size(), 1u);

    const uint32_t kNoTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION
    carry::platform::FailCall(Call::MultiByteToWideChar, 1, kNoTranslation);
    const std::vector<ListedName> listed = carry::host::ListFileNames(dir.path(), {name});
    carry::platform::FailCall(Call::MultiByteToWideChar, 1, kNoTranslation);
    const bool exists = carry::host::FileNamedInUtf8Exists(dir.path(), name);
    carry::platform::FailCall(Call::MultiByteToWideChar, 1, kNoTranslation);
    const bool removed = carry::host::RemoveFileNamedInUtf8(dir.path(), name);
    carry::platform::ResetFaults();

    EXPECT_TRUE(listed.empty()) << "listed " << listed.size() << " names of another directory";
    EXPECT_FALSE(exists);
    EXPECT_FALSE(removed);
    EXPECT_TRUE(Exists(name)) << "a file of the current directory was deleted";
    EXPECT_TRUE(Exists(dir / name));
    carry::platform::DeletePath(name);
}

TEST(HostLayer, ACyrillicNameIsHeldByCodePage1251) {
    if (!RussianLocale()) GTEST_SKIP() << "needs the Russian locale (code page 1251)";
    ScratchDir dir;
    WriteFile(dir / kCyrillic1251, "r");
    const std::vector<ListedName> names = carry::host::ListFileNames(dir.path(), {"*"});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].utf8, kCyrillicUtf8);
    EXPECT_TRUE(names[0].ansiHolds) << "reported as if the library could not take it";
    EXPECT_EQ(names[0].ansi, kCyrillic1251);
    EXPECT_EQ(carry::host::AnsiToUtf8(kCyrillic1251), kCyrillicUtf8);
}

TEST(HostLayer, RealSizesPastFourGibibytes) {
    ScratchDir dir;
    const std::string path = dir / "big.bin";
    WriteFile(path, "x");
    const uint64_t length = (5ull << 30) + 12345;  // 5 GiB and a bit: the low 32 bits say 1 GiB
    ASSERT_TRUE(carry::host::SetFileLength(path, length));
    uint64_t size = 0;
    ASSERT_TRUE(carry::host::RealFileSize(path, size));
    EXPECT_EQ(size, length);
    ASSERT_TRUE(carry::host::SetFileLength(path, 0));  // gives the space back at once

    uint64_t untouched = 7;
    EXPECT_FALSE(carry::host::RealFileSize(dir / "missing", untouched));
    EXPECT_FALSE(carry::host::RealFileSize(dir.path(), untouched)) << "a directory has no size";
    EXPECT_EQ(untouched, 7u);
}

TEST(HostLayer, DirectoriesAreMadeWithTheirParents) {
    ScratchDir dir;
    const std::string deep = dir / "a\\b\\c\\";
    EXPECT_TRUE(carry::host::MakeDirectories(deep));
    EXPECT_TRUE(carry::host::IsDirectoryPath(deep));
    EXPECT_TRUE(carry::host::MakeDirectories(deep)) << "one that exists is fine";
    WriteFile(dir / "file", "f");
    EXPECT_FALSE(carry::host::MakeDirectories(dir / "file\\below\\")) << "a file is in the way";
    EXPECT_FALSE(carry::host::IsDirectoryPath(dir / "file\\"));
}

TEST(HostLayer, AppendingKeepsWhatWasThere) {
    ScratchDir dir;
    const std::string log = dir / "log.txt";
    ASSERT_TRUE(carry::host::AppendToFile(log, "one\r\n"));
    ASSERT_TRUE(carry::host::AppendToFile(log, "two\r\n"));
    std::string text;
    ASSERT_TRUE(carry::host::ReadWholeFile(log, text));
    EXPECT_EQ(text, "one\r\ntwo\r\n");
    ASSERT_TRUE(carry::host::WriteWholeFile(log, "new"));
    ASSERT_TRUE(carry::host::ReadWholeFile(log, text));
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(carry::host::ReadWholeFile(dir / "missing", text));
}

// A write that fails part of the way, as on a disk that fills up: the second of the
// helper's writes fails. A reason file or a log that was begun by the call holds part of
// a text; it is removed, while a log that was there keeps its lines.
TEST(HostLayer, AFileWhoseWriteFailsIsNotLeftHalfWritten) {
    const std::string text(150000, 'r');  // three writes
    const struct {
        const char* what;
        bool append;         // AppendToFile, else WriteWholeFile
        const char* before;  // the file's content before the call; null: no file
        bool kept;           // a file is there afterwards
    } cases[] = {
        {"a new reason file", false, nullptr, false},
        {"a reason file that replaces one", false, "an earlier reason\r\n", false},
        {"a new log", true, nullptr, false},
        {"a log that was there", true, "one\r\n", true},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string path = dir / "A.TXT.reason.txt";
        if (c.before != nullptr) WriteFile(path, c.before);
        carry::platform::FailCall(Call::WriteFile, 2, 112);  // ERROR_DISK_FULL
        const bool stored = c.append ? carry::host::AppendToFile(path, text)
                                     : carry::host::WriteWholeFile(path, text);
        carry::platform::ResetFaults();
        EXPECT_FALSE(stored) << c.what;
        EXPECT_EQ(Exists(path), c.kept) << c.what;
        if (c.kept) {
            const std::string before = c.before;
            std::string now;
            EXPECT_TRUE(carry::host::ReadWholeFile(path, now)) << c.what;
            EXPECT_EQ(now.substr(0, before.size()), before) << c.what;
        }
    }
}

// The same for a file that a test makes under a name beyond the ANSI code page.
TEST(HostLayer, AFileNamedInUtf8WhoseWriteFailsIsNotLeftHalfWritten) {
    ScratchDir dir;
    carry::platform::FailCall(Call::WriteFile, 2, 112);  // ERROR_DISK_FULL
    const bool stored = carry::host::WriteFileNamedInUtf8(dir.path(), kChinese,
                                                          std::string(150000, 'r'));
    carry::platform::ResetFaults();
    EXPECT_FALSE(stored);
    EXPECT_FALSE(carry::host::FileNamedInUtf8Exists(dir.path(), kChinese));
}

// A route sleeps on its incoming directory's changes: a file made, written, renamed or
// removed wakes it; nothing else does; a directory that gives no notice says so, and the
// route then polls.
TEST(HostLayer, ChangesOfADirectoryWakeItsWatcher) {
    using carry::host::DirectoryChanges;
    ScratchDir dir;
    WriteFile(dir / "there.txt", "t");
    DirectoryChanges changes(dir.path());
    ASSERT_TRUE(changes.Watching());
    EXPECT_EQ(changes.Wait(50), DirectoryChanges::Outcome::Quiet);

    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a new file", [&] { WriteFile(dir / "a.txt", "a"); }},
        {"a file written again", [&] { WriteFile(dir / "a.txt", "longer"); }},
        {"a rename", [&] { ASSERT_TRUE(carry::host::RenameFile(dir / "a.txt", dir / "b.txt")); }},
        {"a removal", [&] { ASSERT_TRUE(carry::host::RemoveFile(dir / "b.txt")); }},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(changes.Wait(5000), DirectoryChanges::Outcome::Changed) << c.what;
        // The notices of one change may come in more than one completion.
        while (changes.Wait(100) == DirectoryChanges::Outcome::Changed) {
        }
        EXPECT_TRUE(changes.Watching()) << c.what;
    }
    // Reading a file changes nothing the watcher looks for.
    std::string text;
    ASSERT_TRUE(carry::host::ReadWholeFile(dir / "there.txt", text));
    EXPECT_EQ(changes.Wait(200), DirectoryChanges::Outcome::Quiet);

    DirectoryChanges missing(dir / "missing\\");
    EXPECT_FALSE(missing.Watching());
    EXPECT_EQ(missing.Wait(10), DirectoryChanges::Outcome::Lost);
}

TEST(HostLayer, ADirectoryWhoseNoticeTheSystemRefusesIsNotWatched) {
    using carry::host::DirectoryChanges;
    ScratchDir dir;
    const uint32_t kInvalidFunction = 1;  // as a share without change notices answers
    carry::platform::FailCall(Call::ReadDirectoryChangesW, 1, kInvalidFunction);
    DirectoryChanges refused(dir.path());
    carry::platform::ResetFaults();
    EXPECT_FALSE(refused.Watching());

    // A read that fails after a change: the change is told, then the watch gives up.
    DirectoryChanges failing(dir.path());
    ASSERT_TRUE(failing.Watching());
    carry::platform::FailCall(Call::ReadDirectoryChangesW, 1, kInvalidFunction);
    WriteFile(dir / "a.txt", "a");
    EXPECT_EQ(failing.Wait(5000), DirectoryChanges::Outcome::Changed);
    carry::platform::ResetFaults();
    EXPECT_FALSE(failing.Watching());
    EXPECT_EQ(failing.Wait(10), DirectoryChanges::Outcome::Lost);
}
