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
// A leak of one instance in each round of 1000 costs far more than this over 5 rounds;
// a heap that merely reuses its free blocks stays well inside it.
constexpr size_t kSlack = 256 * 1024;

}  // namespace

TEST_F(CarryDll, ClosedInstancesGiveBackTheirMemory) {
    const auto init = CARRY_FN(InitFileLib);
    const auto close = CARRY_FN(CloseFileLib);
    const auto setMask = CARRY_FN(SetCurrentMask);
    ASSERT_FALSE(HasFailure());
    const CarryString mask = Str("*.txt,*.dat,*.csv,A*");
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
    for (int i = 0; i < 5; ++i) round();
    EXPECT_LE(CommittedPrivateBytes(), before + kSlack) << "before: " << before;
}

TEST(CarryDllHygiene, UnloadGivesBackTheMemoryOfInstancesLeftOpen) {
    const CarryString mask = Str("*.txt,*.dat,*.csv,A*");
    auto round = [&] {
        carry::platform::LoadedModule dll;
        ASSERT_TRUE(dll.Load(DllPath())) << dll.Error();
        const auto init = reinterpret_cast<decltype(&InitFileLib)>(dll.Symbol("InitFileLib"));
        const auto setMask =
            reinterpret_cast<decltype(&SetCurrentMask)>(dll.Symbol("SetCurrentMask"));
        ASSERT_TRUE(init && setMask);
        for (int k = 0; k < kInstances; ++k) {
            init(k, 100);
            setMask(k, &mask);
        }
        ASSERT_TRUE(dll.Free());
    };
    round();
    const size_t before = CommittedPrivateBytes();
    for (int i = 0; i < 5; ++i) round();
    EXPECT_LE(CommittedPrivateBytes(), before + kSlack) << "before: " << before;
}

TEST_F(CarryDll, OperationsCloseEveryHandleTheyOpen) {
    const auto init = CARRY_FN(InitFileLib);
    const auto close = CARRY_FN(CloseFileLib);
    const auto setDir = CARRY_FN(SetCurrentDirectory);
    const auto setMask = CARRY_FN(SetCurrentMask);
    const auto count = CARRY_FN(GetFilesCount);
    const auto rescan = CARRY_FN(RescanSearchDirectory);
    const auto first = CARRY_FN(GetFirstFile);
    const auto exists = CARRY_FN(IsFileExists);
    const auto size = CARRY_FN(GetFileSizeEx);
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
        count(k);
        rescan(k);
        TFileInfoRec rec{};
        first(&rec, k);
        exists(k, rec);
        size(k, rec);
        date(k, rec);
        setAttr(k, rec);
        setAttr(k, MakeRec("MISSING.TXT", 1, rec.Time));
        remove(k, &missing);
        remove(k, &gone);
        close(k);
    };
    for (const char* name : {"one.txt", "two.txt", "three.dat"})
        WriteFile(dir / name, std::string("some bytes"));
    round(0);  // anything opened once for good is open before the count
    constexpr uint32_t kProbeLimit = 0x4000;
    const size_t before = carry::platform::OpenHandleValues(kProbeLimit).size();
    ASSERT_GT(before, 0u);
    for (int k = 1; k <= 50; ++k) round(k);
    // A handle left open per round would add 50.
    EXPECT_LE(carry::platform::OpenHandleValues(kProbeLimit).size(), before + 5);
}
