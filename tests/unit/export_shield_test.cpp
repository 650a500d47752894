// No exception leaves an export. Through the fault seam, the first call of each kind of
// system call that an export makes throws instead (std::bad_alloc, as memory running out
// would, and a plain int, which no code of the library expects); the export must answer
// its failure result, leave nothing at a destination, and its instance must serve the
// next call as before (the call in hand let go of it).
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "frame/exports.h"
#include "platform/faults.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::platform::Call;

namespace {

constexpr int32_t kKey = 0x5A1D;
const uint32_t kTime = DosTime(2021, 6, 7, 8, 9, 10);

int g_thrown = 0;
void ThrowBadAlloc(void*) {
    ++g_thrown;
    throw std::bad_alloc();
}
void ThrowInt(void*) {
    ++g_thrown;
    throw 7;
}

// Made from destructors (closing, freeing): the real calls cannot throw, and a destructor
// that let an exception out would end the process whatever the frame does.
bool MadeByDestructors(Call call) {
    return call == Call::CloseHandle || call == Call::FindClose || call == Call::HeapFree ||
           call == Call::GetProcessHeap;
}

// An incoming directory with two ready files and an empty store, and an instance that
// works in the incoming directory with the mask *.dat.
struct Site {
    ScratchDir in, store;
    CarryString inDir = Str(in.path()), storeDir = Str(store.path()), none = Str("");
    TFileInfoRec rec = MakeRec("A.DAT", 5, kTime);

    Site() {
        WriteFile(in / "A.DAT", std::string("alpha"));
        WriteFile(in / "B.DAT", std::string("bravo"));
        EXPECT_EQ(carrylib_InitFileLib(kKey, 100), 1);
        const CarryString mask = Str("*.dat");
        EXPECT_EQ(carrylib_SetCurrentDirectory(kKey, &inDir), 1);
        carrylib_SetCurrentMask(kKey, &mask);
    }
    ~Site() { carrylib_CloseFileLib(kKey); }
};

struct Case {
    const char* name;
    std::function<int(Site&)> call;
    int failure;  // the answer of a call that fails
};

std::vector<Case> Cases() {
    return {
        {"SetCurrentDirectory", [](Site& s) { return int{carrylib_SetCurrentDirectory(kKey, &s.inDir)}; }, 0},
        {"GetFilesCount", [](Site&) { return int{carrylib_GetFilesCount(kKey)}; }, 0},
        {"RescanSearchDirectory",
         [](Site&) {
             carrylib_RescanSearchDirectory(kKey);
             return 0;
         },
         0},
        {"GetFirstFile (scans)",
         [](Site&) {
             carrylib_GetFilesCount(kKey);  // the next take scans
             TFileInfoRec rec;
             carrylib_GetFirstFile(&rec, kKey);
             return int{rec.NameLength};
         },
         0},
        {"IsFileExists", [](Site& s) { return int{carrylib_IsFileExists(kKey, s.rec)}; }, 1},
        {"GetFileSizeEx", [](Site& s) { return int{carrylib_GetFileSizeEx(kKey, s.rec)}; }, 0},
        {"GetFileDateEx", [](Site& s) { return static_cast<int>(carrylib_GetFileDateEx(kKey, s.rec)); }, 0},
        {"SetFileAttr", [](Site& s) { return int{carrylib_SetFileAttr(kKey, s.rec)}; }, 0},
        {"DeleteFileEx",
         [](Site&) {
             const CarryString name = Str("A.DAT");
             return int{carrylib_DeleteFileEx(kKey, &name)};
         },
         0},
        {"CopyFileExt (move)",
         [](Site& s) {
             return int{carrylib_CopyFileExt(kKey, &s.inDir, &s.storeDir, &s.none, s.rec, &s.none,
                                             1, 0, 0)};
         },
         0},
        {"CopyFileExt2 (move)",
         [](Site& s) {
             return int{carrylib_CopyFileExt2(kKey, &s.inDir, &s.storeDir, &s.none, s.rec,
                                              &s.none, 1, 0, 0)};
         },
         0},
    };
}

}  // namespace

TEST(ExportShield, AnExceptionInsideAnyExportEndsInItsFailureAnswer) {
    for (const Case& c : Cases()) {
        // A clean run: which kinds of system call the export makes.
        std::vector<Call> kinds;
        {
            Site site;
            carry::platform::ResetFaults();
            c.call(site);
            for (int k = 0; k < static_cast<int>(Call::Count_); ++k) {
                const Call kind = static_cast<Call>(k);
                if (carry::platform::CallCount(kind) > 0 && !MadeByDestructors(kind))
                    kinds.push_back(kind);
            }
            carry::platform::ResetFaults();
        }
        ASSERT_FALSE(kinds.empty()) << c.name << " makes no system call";
        for (Call kind : kinds) {
            for (void (*thrower)(void*) : {ThrowBadAlloc, ThrowInt}) {
                const std::string what = std::string(c.name) + ", call kind " +
                                         std::to_string(static_cast<int>(kind)) +
                                         (thrower == ThrowInt ? ", int" : ", bad_alloc");
                Site site;
                g_thrown = 0;
                carry::platform::BeforeCall(kind, 1, thrower, nullptr);
                int answer = -100;
                try {
                    answer = c.call(site);
                } catch (...) {
                    ADD_FAILURE() << what << ": the exception left the export";
                }
                carry::platform::ResetFaults();
                EXPECT_EQ(g_thrown, 1) << what;
                EXPECT_EQ(answer, c.failure) << what;
                // Nothing of a failed transfer at the destination; the instance answers.
                EXPECT_TRUE(FileNames(site.store.path()).empty()) << what;
                EXPECT_EQ(FileNames(site.in.path()), (std::vector<std::string>{"A.DAT", "B.DAT"}))
                    << what;
                EXPECT_EQ(carrylib_GetFilesCount(kKey), 2) << what;
            }
        }
    }
}
