// The working directory and the mask list of an instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/paths.h"
#include "queue/scan.h"
#include "queue/workdir.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::TFileInstance;

namespace {

// A registered instance, released when the test ends.
struct Registered {
    int32_t key;
    explicit Registered(int32_t k, uint32_t batch = 100) : key(k) {
        EXPECT_EQ(carrylib_InitFileLib(key, batch), 1);
    }
    ~Registered() { carrylib_CloseFileLib(key); }
};

// Creates nested directories under `base` until the path, without a trailing backslash,
// is exactly `length` characters long; empty when the system refuses a level.
std::string DeepDirectory(const std::string& base, size_t length) {
    std::string path = base.substr(0, base.size() - 1);  // no backslash
    while (path.size() < length) {
        const size_t room = length - path.size() - 1;   // after the separator
        // Keep each level short enough that the last one is at least one character.
        size_t level = room > 60 ? 50 : room;
        std::string next = path + "\\" + std::string(level, 'd');
        if (!carry::platform::MakeDirectory(next)) return {};
        path = next;
    }
    return path;
}

}  // namespace

TEST(SetCurrentDirectory, StoresAnExistingDirectoryWithOneTrailingBackslash) {
    ScratchDir d;
    const std::string plain = d.path().substr(0, d.path().size() - 1);
    WriteFile(d / "file.txt", "x");
    d.MakeSubdir("Sub");

    struct Case {
        std::string given;
        bool result;
        std::string stored;  // CurrentDir afterwards
    } cases[] = {
        {plain, true, d.path()},                        // backslash appended
        {d.path(), true, d.path()},                     // given with it: unchanged
        {d.path() + "Sub", true, d.path() + "Sub\\"},   // case kept
        {d / "file.txt", false, "C:\\"},                // a file is no directory
        {d / "missing", false, "C:\\"},
        {"", false, "C:\\"},
        {".", true, ".\\"},                             // relative stays relative
    };
    for (const Case& c : cases) {
        TFileInstance instance;
        EXPECT_EQ(carry::SetCurrentDirectory(instance, c.given), c.result) << c.given;
        EXPECT_EQ(instance.CurrentDir.str(), c.stored) << c.given;
    }
}

TEST(SetCurrentDirectory, FailureKeepsThePreviousDirectoryAndTouchesNothingElse) {
    ScratchDir a, b;
    WriteFile(a / "ONE.TXT", "1");
    TFileInstance instance;
    instance.BatchLimit = 10;
    ASSERT_TRUE(carry::SetCurrentDirectory(instance, a.path()));
    carry::SetCurrentMask(instance, "*.TXT");
    carry::RescanSearchDirectory(instance);
    instance.LastError = "earlier";
    ASSERT_EQ(instance.FileQueue.size(), 1u);

    EXPECT_FALSE(carry::SetCurrentDirectory(instance, a / "ONE.TXT"));
    EXPECT_EQ(instance.CurrentDir.str(), a.path());
    // A successful change keeps the queue, the masks and the error text as they were.
    EXPECT_TRUE(carry::SetCurrentDirectory(instance, b.path()));
    EXPECT_EQ(instance.CurrentDir.str(), b.path());
    EXPECT_EQ(instance.FileQueue.size(), 1u);
    EXPECT_EQ(instance.MaskList, std::vector<std::string>{"*.TXT"});
    EXPECT_EQ(instance.LastError.str(), "earlier");
}

TEST(SetCurrentDirectory, A255CharacterDirectoryIsStoredWithoutBackslash) {
    ScratchDir d254, d255;
    const std::string deep = DeepDirectory(d255.path(), 255);
    const std::string shorter = DeepDirectory(d254.path(), 254);
    if (deep.empty() || shorter.empty())
        GTEST_SKIP() << "the system refuses a directory path of 255 characters";
    ASSERT_EQ(deep.size(), 255u);
    ASSERT_EQ(shorter.size(), 254u);

    Registered r(0x2101);
    CarryString dir = Str(deep);
    ASSERT_EQ(dir.Length, 255);
    ASSERT_EQ(carrylib_SetCurrentDirectory(r.key, &dir), 1);
    EXPECT_EQ(carry::FindInstance(r.key)->CurrentDir.str(), deep);  // no room for '\'
    // One character less: the backslash fits.
    CarryString dir254 = Str(shorter);
    ASSERT_EQ(carrylib_SetCurrentDirectory(r.key, &dir254), 1);
    EXPECT_EQ(carry::FindInstance(r.key)->CurrentDir.str(), shorter + "\\");
    // A 255-character text that names nothing is refused like any other.
    CarryString missing = Str(deep.substr(0, 254) + "q");
    EXPECT_EQ(carrylib_SetCurrentDirectory(r.key, &missing), 0);
    EXPECT_EQ(carry::FindInstance(r.key)->CurrentDir.str(), shorter + "\\");
}

TEST(SetCurrentMask, SplitsTrimsAndDropsEmptyPieces) {
    const struct {
        std::string mask;
        std::vector<std::string> list;
    } cases[] = {
        {"*.TXT, *.DAT", {"*.TXT", "*.DAT"}},
        {" *.TXT", {" *.TXT"}},          // no comma: kept whole, untrimmed
        {" *.TXT \t", {" *.TXT \t"}},
        {"", {""}},                      // one empty mask
        {",", {}},
        {" , ", {}},
        {"*.TXT,,*.TXT", {"*.TXT", "*.TXT"}},
        {"\t*.A \x01,\x1f*.B\r\n,", {"*.A", "*.B"}},  // codes up to 32 are trimmed
        {"a b.*, c d.*", {"a b.*", "c d.*"}},          // inner blanks stay
    };
    for (const auto& c : cases) {
        TFileInstance instance;
        carry::SetCurrentMask(instance, "OLD.*,OLDER.*");
        carry::SetCurrentMask(instance, c.mask);  // replaces the list
        EXPECT_EQ(instance.MaskList, c.list) << "mask [" << c.mask << "]";
    }
}

TEST(SetCurrentMask, MasksDecideWhatIsCountedAndQueued) {
    ScratchDir d;
    WriteFile(d / "A.TXT", "a");
    WriteFile(d / "B.DAT", "bb");
    CarryString dir = Str(d.path());

    const struct {
        const char* mask;  // nullptr: SetCurrentMask is never called
        int32_t count;
        int queued;
    } cases[] = {
        {nullptr, 0, 0},          // a new instance has no masks
        {"", 0, 0},               // the pattern is the directory itself
        {",", 0, 0},
        {" , ", 0, 0},
        {"*.TXT, *.DAT", 2, 2},
        {"*.TXT,,*.TXT", 2, 1},   // counted per mask, queued once
        {"*.TXT,A*", 2, 1},
    };
    int32_t key = 0x2200;
    for (const auto& c : cases) {
        Registered r(++key);
        ASSERT_EQ(carrylib_SetCurrentDirectory(r.key, &dir), 1);
        if (c.mask) {
            CarryString mask = Str(c.mask);
            carrylib_SetCurrentMask(r.key, &mask);
        }
        const char* label = c.mask ? c.mask : "(none)";
        EXPECT_EQ(carrylib_GetFilesCount(r.key), c.count) << label;
        carrylib_RescanSearchDirectory(r.key);
        int queued = 0;
        TFileInfoRec out;
        // Bounded: a take that wrongly rescans an empty queue would never run dry.
        for (int i = 0; i < 10; ++i) {
            carrylib_GetFirstFile(&out, r.key);
            if (out.NameLength == 0) break;
            ++queued;
        }
        EXPECT_EQ(queued, c.queued) << label;
    }
}
