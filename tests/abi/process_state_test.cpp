// The DLL leaves the host's process-wide state as it found it: loading it, draining a
// directory through it (failures and unknown keys included) and unloading it change
// neither the C run-time's locale, nor the floating-point control word, nor the system's
// error mode or top-level exception filter. The host sets each to a value of its own
// first, so that a DLL that put back a default would show.
#include <gtest/gtest.h>

#include <clocale>
#include <float.h>
#include <string>

#include "abi/carry_dll.h"
#include "platform/process_state.h"
#include "support/scratch.h"

using carry::abi::DllPath;
using carry::platform::ProcessState;
using carry::platform::ReadProcessState;
using namespace carry::test;

namespace {

struct HostState {
    std::string locale;     // the C run-time's, all categories
    unsigned control = 0;   // rounding, precision and exception masks
    ProcessState process;
    bool operator==(const HostState&) const = default;
};

HostState Read() {
    const char* locale = std::setlocale(LC_ALL, nullptr);
    return HostState{locale ? locale : "", _controlfp(0, 0), ReadProcessState()};
}

std::string Show(const HostState& s) {
    return "locale '" + s.locale + "', control word " + std::to_string(s.control) +
           ", error mode " + std::to_string(s.process.errorMode) + ", filter " +
           std::to_string(reinterpret_cast<uintptr_t>(s.process.unhandledFilter));
}

// A filter of the host's own, which must stay in place.
long __stdcall HostFilter(void*) { return 0; }

}  // namespace

TEST(DllProcessState, LoadDrainAndUnloadChangeNothingOfTheHost) {
    // The host's own settings: a locale other than "C", rounding down, an error mode and
    // an exception filter.
    const std::string before_locale = std::setlocale(LC_ALL, nullptr);
    const char* set = std::setlocale(LC_ALL, "");
    if (set == nullptr || std::string(set) == "C") set = std::setlocale(LC_NUMERIC, "English");
    const unsigned before_control = _controlfp(0, 0);
    _controlfp(_RC_DOWN, _MCW_RC);
    using Filter = long(__stdcall*)(void*);
    const Filter hostFilter = HostFilter;
    carry::platform::SetUnhandledFilter(reinterpret_cast<const void*>(hostFilter));
    // No message boxes for critical errors or missing media, which a DLL might undo.
    const uint32_t before_mode = carry::platform::SetProcessErrorMode(0x0001 | 0x8000);
    const HostState host = Read();
    ASSERT_NE(host.process.unhandledFilter, nullptr);

    carry::platform::LoadedModule dll;
    ASSERT_TRUE(dll.Load(DllPath())) << dll.Error();
    const HostState loaded = Read();
    {
        ScratchDir in, store;
        WriteFile(in / "A.DAT", std::string("alpha"));
        WriteFile(in / "B.DAT", std::string("bravo"));
        WriteFile(store / "B.DAT", std::string("taken"));
        const auto init = reinterpret_cast<InitFileLibFn>(dll.Symbol("InitFileLib"));
        const auto close = reinterpret_cast<CloseFileLibFn>(dll.Symbol("CloseFileLib"));
        const auto setDir = reinterpret_cast<SetCurrentDirectoryFn>(dll.Symbol("SetCurrentDirectory"));
        const auto setMask = reinterpret_cast<SetCurrentMaskFn>(dll.Symbol("SetCurrentMask"));
        const auto rescan =
            reinterpret_cast<RescanSearchDirectoryFn>(dll.Symbol("RescanSearchDirectory"));
        const auto first = reinterpret_cast<GetFirstFileFn>(dll.Symbol("GetFirstFile"));
        const auto copy = reinterpret_cast<CopyFileExtFn>(dll.Symbol("CopyFileExt"));
        const auto copy2 = reinterpret_cast<CopyFileExt2Fn>(dll.Symbol("CopyFileExt2"));
        const auto error = reinterpret_cast<GetCopyFileErrFn>(dll.Symbol("GetCopyFileErr"));
        const auto date = reinterpret_cast<GetFileDateExFn>(dll.Symbol("GetFileDateEx"));
        ASSERT_TRUE(init && close && setDir && setMask && rescan && first && copy && copy2 && error && date);
        const CarryString inDir = Str(in.path()), storeDir = Str(store.path()), none = Str(""),
                          mask = Str("*.dat"), missing = Str(in / "missing\\");
        CarryString message{};
        ASSERT_EQ(init(1, 10), 1);
        EXPECT_EQ(setDir(1, &missing), 0);
        ASSERT_EQ(setDir(1, &inDir), 1);
        setMask(1, &mask);
        rescan(1);
        TFileInfoRec rec{};
        int moved = 0, failed = 0;
        for (first(&rec, 1); rec.NameLength != 0; first(&rec, 1)) {
            if (copy(1, &inDir, &storeDir, &none, rec, &none, 1, 0, 0)) {
                ++moved;
            } else {
                ++failed;
                error(&message, 1);
                // The same name through the comparing transfer: another size, refused.
                EXPECT_EQ(copy2(1, &inDir, &storeDir, &none, rec, &none, 0, 0, 0), 0);
                break;
            }
        }
        EXPECT_EQ(moved, 1);
        EXPECT_EQ(failed, 1);
        EXPECT_GT(message.Length, 0);
        EXPECT_EQ(date(99, rec), 0u);  // an unknown key
        close(1);
    }
    const HostState drained = Read();
    ASSERT_TRUE(dll.Free());
    const HostState unloaded = Read();

    EXPECT_EQ(loaded, host) << "after the load: " << Show(loaded) << "; before: " << Show(host);
    EXPECT_EQ(drained, host) << "after the drain: " << Show(drained) << "; before: " << Show(host);
    EXPECT_EQ(unloaded, host) << "after the unload: " << Show(unloaded) << "; before: "
                              << Show(host);

    carry::platform::SetUnhandledFilter(nullptr);
    carry::platform::SetProcessErrorMode(before_mode);
    _controlfp(before_control, _MCW_RC);
    std::setlocale(LC_ALL, before_locale.c_str());
}
