// The DLL gives back what it takes: memory of released instances, memory of the
// instances an unload releases, and every handle an operation opens.
#include "abi/carry_dll.h"
#include "support/scratch.h"

using carry::abi::CarryDll;
using carry::abi::DllPath;
using carry::platform::CommittedPrivateBytes;
using namespace carry::test;

namespace {

constexpr int kInstances = 1000;
// Masks too long to live inside their string objects: each instance holds a few hundred
// bytes of heap, so 10 rounds of 1000 leaked instances cost several MiB.
const char kMasks[] = "report-2020-*.txt,report-2021-*.txt,incoming-*.dat,outgoing-*.dat";
// A heap that merely reuses its free blocks stays well inside this.
constexpr size_t kSlack = 256 * 1024;
// Each load and unload costs the system's loader some memory of its own.
constexpr size_t kUnloadSlack = 1024 * 1024;

class DllHygiene : public CarryDll {};

}  // namespace

TEST_F(DllHygiene, ClosedInstancesGiveBackTheirMemory) {
    const auto init = CARRY_FN(InitFileLib);
    const auto close = CARRY_FN(CloseFileLib);
    const auto setMask = CARRY_FN(SetCurrentMask);
    ASSERT_FALSE(HasFailure());
    const CarryString mask = Str(kMasks);
    auto round = [&] {
        for (int k = 0; k < kInstances; ++k) {
            init(k, 100);
            setMask(k, &mask);
        }
        for (int k = 0; k < kInstances; ++k) close(k);
    };
    round();  // lets the heap grow to its working size
    const size_t before = CommittedPrivateBytes();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 10; ++i) round();
    EXPECT_LE(CommittedPrivateBytes(), before + kSlack) << "before: " << before;
}

TEST_F(DllHygiene, UnloadGivesBackTheMemoryOfInstancesLeftOpen) {
    const CarryString mask = Str(kMasks);
    // Loads the DLL afresh (the load before is freed first) and leaves instances behind.
    auto round = [&] {
        ASSERT_TRUE(dll.Load(DllPath())) << dll.Error();
        const auto init = CARRY_FN(InitFileLib);
        const auto setMask = CARRY_FN(SetCurrentMask);
        ASSERT_TRUE(init && setMask);
        for (int k = 0; k < kInstances; ++k) {
            init(k, 100);
            setMask(k, &mask);
        }
    };
    round();
    ASSERT_TRUE(dll.Free());
    const size_t before = CommittedPrivateBytes();
    for (int i = 0; i < 10; ++i) round();
    ASSERT_TRUE(dll.Free());
    EXPECT_LE(CommittedPrivateBytes(), before + kUnloadSlack) << "before: " << before;
}

TEST_F(DllHygiene, OperationsCloseEveryHandleTheyOpen) {
    const auto init = CARRY_FN(InitFileLib);
    const auto close = CARRY_FN(CloseFileLib);
    const auto setDir = CARRY_FN(SetCurrentDirectory);
    const auto setMask = CARRY_FN(SetCurrentMask);
    const auto count = CARRY_FN(GetFilesCount);
    const auto rescan = CARRY_FN(RescanSearchDirectory);
    const auto first = CARRY_FN(GetFirstFile);
    const auto exists = CARRY_FN(IsFileExists);
    const auto size = Fn<decltype(&::CarryGetFileSizeEx)>("GetFileSizeEx");
    const auto date = CARRY_FN(GetFileDateEx);
    const auto setAttr = CARRY_FN(SetFileAttr);
    const auto remove = CARRY_FN(DeleteFileEx);
    ASSERT_FALSE(HasFailure());

    ScratchDir dir;
    const CarryString dirText = Str(dir.path());
    const CarryString mask = Str("*.txt,*.dat");
    const CarryString missing = Str("MISSING.TXT");
    auto round = [&](int k) {
        WriteFile(dir / "gone.dat", std::string("x"));
        const CarryString gone = Str("GONE.DAT");
        init(k, 1);
        setDir(k, &dirText);
        setMask(k, &mask);
        EXPECT_EQ(count(k), 5);
        rescan(k);
        TFileInfoRec rec{};
        first(&rec, k);
        EXPECT_EQ(std::string(rec.Name, rec.NameLength), "FOUR.TXT");
        EXPECT_EQ(exists(k, rec), 0);
        size(k, rec);
        date(k, rec);
        setAttr(k, rec);
        setAttr(k, MakeRec("MISSING.TXT", 1, rec.Time));
        remove(k, &missing);
        EXPECT_EQ(remove(k, &gone), 1);
        EXPECT_FALSE(Exists(dir / "gone.dat"));
        close(k);
    };
    // With a batch limit of 1 the scan ends the *.txt listing before its end; Wine lets
    // go of a listing's handle once it is read to the end, so only such a listing shows
    // a search that is never closed.
    for (const char* name : {"one.txt", "two.txt", "four.txt", "three.dat"})
        WriteFile(dir / name, std::string("some bytes"));
    round(0);  // anything opened once for good is open before the count
    constexpr uint32_t kProbeLimit = 0x4000;
    const size_t before = carry::platform::OpenHandleValues(kProbeLimit).size();
    ASSERT_GT(before, 0u);
    for (int k = 1; k <= 50; ++k) round(k);
    // A handle left open per round would add 50.
    EXPECT_LE(carry::platform::OpenHandleValues(kProbeLimit).size(), before + 5);
}
