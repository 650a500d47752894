// Both transfers under every single fault: for each configuration, a clean run counts the
// system calls of every kind; then each call of each kind is failed in turn, and each
// write is shortened in turn. After every run the files must tell the same story: the
// source kept, nothing partial or undated under a destination name, nothing of a failed
// call left anywhere, no handle left open, and a failure that says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "frame/interface_types.h"
#include "platform/faults.h"
#include "platform/module.h"
#include "support/scratch.h"
#include "support/tree.h"
#include "transfer/copy_file_ext.h"
#include "transfer/copy_file_ext2.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

const uint32_t kTime = DosTime(2022, 11, 5, 9, 41, 12);
const std::string kName = "SWEEP.BIN";
// Two blocks, the second one short, so that the block loop turns more than once.
constexpr size_t kSize = 65535 + 4000;
// What a shortened write stores: less than any block of the file.
constexpr uint32_t kShortKeep = 1000;

enum class Op { Ext, Ext2 };
// The directories of a layout; one of them may play several roles.
enum class Dir { None, In, Out, Arc, Stage };
// What a destination holds under the file's name before the call.
// SameDateOtherBytes: the record's size and date, with other bytes.
enum class Found { None, Identical, SameSizeOtherBytes, SameDateOtherBytes, OtherSize };

constexpr int kEither = -1;  // the layout leaves the result open; the files decide

struct Scenario {
    const char* name;
    Dir dest;
    Dir second;
    Dir temp;
    Found inDest;
    Found inSecond;
    bool destDubl;
    bool secondDubl;
    int ext;   // result of a clean CopyFileExt (copy and move)
    int ext2;  // result of a clean CopyFileExt2
};

// clang-format off
const Scenario kScenarios[] = {
    // name                          dest      second    temp        in dest                   in second                 dubl flags    Ext  Ext2
    {"plain",                        Dir::Out, Dir::None, Dir::None,  Found::None,              Found::None,              false, false, 1, 1},
    {"second",                       Dir::Out, Dir::Arc,  Dir::None,  Found::None,              Found::None,              false, false, 1, 1},
    {"staging",                      Dir::Out, Dir::None, Dir::Stage, Found::None,              Found::None,              false, false, 1, 1},
    {"second+staging",               Dir::Out, Dir::Arc,  Dir::Stage, Found::None,              Found::None,              false, false, 1, 1},
    {"taken names, duplicates kept", Dir::Out, Dir::Arc,  Dir::None,  Found::SameSizeOtherBytes, Found::SameSizeOtherBytes, true, true, 1, 1},
    {"taken name, staged, kept",     Dir::Out, Dir::None, Dir::Stage, Found::SameSizeOtherBytes, Found::None,             true,  false, 1, 1},
    {"taken name of another size",   Dir::Out, Dir::Arc,  Dir::None,  Found::OtherSize,         Found::None,              false, false, 0, 0},
    {"identical file found",         Dir::Out, Dir::None, Dir::None,  Found::Identical,         Found::None,              false, false, 1, 1},
    {"identical file found, second", Dir::Out, Dir::Arc,  Dir::Stage, Found::Identical,         Found::None,              true,  false, 1, 1},
    {"identical in second only",     Dir::Out, Dir::Arc,  Dir::None,  Found::None,              Found::Identical,         false, true,  1, 1},
    {"identical in both",            Dir::Out, Dir::Arc,  Dir::None,  Found::Identical,         Found::Identical,         false, false, 1, 1},
    {"current date, other bytes",    Dir::Out, Dir::None, Dir::None,  Found::SameDateOtherBytes, Found::None,             false, false, kEither, 0},
    {"current date, other bytes, kept", Dir::Out, Dir::Arc, Dir::None, Found::SameDateOtherBytes, Found::SameDateOtherBytes, true, true, 1, 1},
    {"staging = dest",               Dir::Out, Dir::None, Dir::Out,   Found::None,              Found::None,              false, false, kEither, kEither},
    {"staging = second",             Dir::Out, Dir::Arc,  Dir::Arc,   Found::None,              Found::None,              false, true,  kEither, kEither},
    {"second = source",              Dir::Out, Dir::In,   Dir::None,  Found::None,              Found::None,              false, true,  kEither, kEither},
    {"second = dest",                Dir::Out, Dir::Out,  Dir::None,  Found::None,              Found::None,              true,  true,  kEither, kEither},
    {"dest = source, second",        Dir::In,  Dir::Arc,  Dir::None,  Found::None,              Found::None,              false, false, kEither, kEither},
};
// clang-format on

struct Config {
    Op op;
    bool move;
    const Scenario* s;
};

std::string Describe(const Config& c) {
    return std::string(c.op == Op::Ext ? "CopyFileExt" : "CopyFileExt2") +
           (c.move ? " move, " : " copy, ") + c.s->name;
}

std::string KindName(Call kind) {
    switch (kind) {
        case Call::CreateFileA: return "CreateFileA";
        case Call::ReadFile: return "ReadFile";
        case Call::WriteFile: return "WriteFile";
        case Call::CloseHandle: return "CloseHandle";
        case Call::GetFileSize: return "GetFileSize";
        case Call::SetFileTime: return "SetFileTime";
        case Call::GetFileAttributesA: return "GetFileAttributesA";
        case Call::FindFirstFileA: return "FindFirstFileA";
        case Call::FindNextFileA: return "FindNextFileA";
        case Call::FindClose: return "FindClose";
        case Call::DeleteFileA: return "DeleteFileA";
        case Call::MoveFileExA: return "MoveFileExA";
        case Call::CreateDirectoryA: return "CreateDirectoryA";
        case Call::GetDiskFreeSpaceExA: return "GetDiskFreeSpaceExA";
        case Call::FileTimeToLocalFileTime: return "FileTimeToLocalFileTime";
        case Call::LocalFileTimeToFileTime: return "LocalFileTimeToFileTime";
        case Call::FileTimeToDosDateTime: return "FileTimeToDosDateTime";
        case Call::DosDateTimeToFileTime: return "DosDateTimeToFileTime";
        case Call::GetLocalTime: return "GetLocalTime";
        case Call::GetTimeFormatA: return "GetTimeFormatA";
        case Call::CharUpperBuffA: return "CharUpperBuffA";
        case Call::CompareStringA: return "CompareStringA";
        case Call::Sleep: return "Sleep";
        case Call::HeapAlloc: return "HeapAlloc";
        case Call::HeapFree: return "HeapFree";
        case Call::GetProcessHeap: return "GetProcessHeap";
        case Call::GetFileTime: return "GetFileTime";
        case Call::GetACP: return "GetACP";
        case Call::CreateProcessA: return "CreateProcessA";
        case Call::WaitForSingleObject: return "WaitForSingleObject";
        case Call::GetExitCodeProcess: return "GetExitCodeProcess";
        case Call::TerminateProcess: return "TerminateProcess";
        case Call::QueryPerformanceCounter: return "QueryPerformanceCounter";
        case Call::QueryPerformanceFrequency: return "QueryPerformanceFrequency";
        case Call::SetFileAttributesA: return "SetFileAttributesA";
        case Call::RemoveDirectoryA: return "RemoveDirectoryA";
        case Call::GetModuleFileNameA: return "GetModuleFileNameA";
        case Call::LoadLibraryA: return "LoadLibraryA";
        case Call::GetProcAddress: return "GetProcAddress";
        case Call::FreeLibrary: return "FreeLibrary";
        case Call::VirtualQuery: return "VirtualQuery";
        case Call::GetHandleInformation: return "GetHandleInformation";
        case Call::CopyFileA: return "CopyFileA";
        case Call::GetFileInformationByHandle: return "GetFileInformationByHandle";
        case Call::SetFileInformationByHandle: return "SetFileInformationByHandle";
        case Call::FlushFileBuffers: return "FlushFileBuffers";
        case Call::SetFilePointer: return "SetFilePointer";
        case Call::GetFileInformationByHandleEx: return "GetFileInformationByHandleEx";
        case Call::GetFinalPathNameByHandleW: return "GetFinalPathNameByHandleW";
        case Call::SystemFunction036: return "SystemFunction036";
        case Call::GetSystemTimeAsFileTime: return "GetSystemTimeAsFileTime";
        default: return "call kind " + std::to_string(static_cast<int>(kind));
    }
}

// An error that the system could give for a failure of that kind; anything else fails
// as a device that stopped working.
uint32_t PlausibleError(Call kind) {
    switch (kind) {
        case Call::CreateFileA: return 32;          // another program has the file open
        case Call::ReadFile: return 23;             // a bad sector
        case Call::WriteFile: return 112;           // the disk is full
        case Call::CloseHandle:
        case Call::FlushFileBuffers: return 1117;   // data could not be written out
        case Call::SetFileInformationByHandle:
        case Call::GetFileInformationByHandleEx:
        case Call::GetFinalPathNameByHandleW: return 50;  // the file system cannot do it
        case Call::DeleteFileA:
        case Call::MoveFileExA:
        case Call::CreateDirectoryA:
        case Call::SetFileTime:
        case Call::GetFileAttributesA: return 5;    // access denied
        case Call::GetDiskFreeSpaceExA: return 21;  // the drive is not ready
        case Call::HeapAlloc: return 8;             // out of memory
        case Call::FileTimeToLocalFileTime:
        case Call::LocalFileTimeToFileTime:
        case Call::FileTimeToDosDateTime:
        case Call::DosDateTimeToFileTime:
        case Call::GetTimeFormatA: return 87;       // a value the system rejects
        default: return 31;                         // a device that does not work
    }
}

// One run of the sweep: no fault, the nth call of a kind failed, or the nth write
// shortened.
struct Point {
    enum { Clean, Fail, Shorten } what = Clean;
    Call kind = Call::Count_;
    int n = 0;
};

std::string Describe(const Point& p) {
    switch (p.what) {
        case Point::Clean: return "clean run";
        case Point::Fail: return KindName(p.kind) + " #" + std::to_string(p.n) + " fails";
        case Point::Shorten: return "write #" + std::to_string(p.n) + " shortened";
    }
    return {};
}

std::string RelDir(Dir d) {
    switch (d) {
        case Dir::In: return "in\\";
        case Dir::Out: return "out\\";
        case Dir::Arc: return "arc\\";
        case Dir::Stage: return "stage\\";
        case Dir::None: break;
    }
    return {};
}

const std::vector<uint8_t>& SourceBytes() {
    static const std::vector<uint8_t> bytes = RandomBytes(kSize, 4242);
    return bytes;
}

FileState Source() { return {SourceBytes(), kTime}; }

FileState FoundFile(Found f) {
    FileState state = Source();
    if (f == Found::SameSizeOtherBytes || f == Found::SameDateOtherBytes)
        state.bytes[kSize / 2] ^= 0x5A;
    if (f == Found::OtherSize) state.bytes.resize(kSize - 1);
    if (f != Found::Identical && f != Found::SameDateOtherBytes)
        state.date = DosTime(2020, 1, 2, 3, 4, 6);
    return state;
}

// Under `root`: the four directories, the source, and what the destinations hold.
void Prepare(const Scenario& s, const ScratchDir& root) {
    for (Dir d : {Dir::In, Dir::Out, Dir::Arc, Dir::Stage}) {
        std::string rel = RelDir(d);
        rel.pop_back();
        root.MakeSubdir(rel);
    }
    PutFile(root / (RelDir(Dir::In) + kName), Source());
    if (s.inDest != Found::None) PutFile(root / (RelDir(s.dest) + kName), FoundFile(s.inDest));
    if (s.inSecond != Found::None)
        PutFile(root / (RelDir(s.second) + kName), FoundFile(s.inSecond));
}

TransferArgs Args(const Config& c, const ScratchDir& root) {
    auto path = [&](Dir d) { return d == Dir::None ? std::string() : root / RelDir(d); };
    TransferArgs a;
    a.SourceDir = path(Dir::In);
    a.DestDir = path(c.s->dest);
    a.SecondDir = path(c.s->second);
    a.TempDir = path(c.s->temp);
    a.Rec = MakeRec(kName, static_cast<int32_t>(kSize), kTime);
    a.DeleteSource = c.move;
    a.DestDubl = c.s->destDubl;
    a.SecondDubl = c.s->secondDubl;
    return a;
}

bool Under(const std::string& path, Dir d) {
    return d != Dir::None && path.rfind(RelDir(d), 0) == 0;
}

// What one run left behind, and what stood before it.
struct Outcome {
    bool result = false;
    std::string message;
    const Tree* before = nullptr;
    Tree after;
    std::vector<uint32_t> handlesBefore;
    std::vector<uint32_t> handlesAfter;
};

// The invariants that hold after every run, whatever failed; answers what broke.
std::string Violations(const Config& c, const Outcome& o) {
    std::ostringstream out;
    const std::string source = RelDir(Dir::In) + kName;
    auto holdsTheBytes = [&](Dir d) {
        return std::any_of(o.after.begin(), o.after.end(), [&](const auto& f) {
            return Under(f.first, d) && f.second.bytes == SourceBytes();
        });
    };
    const auto kept = o.after.find(source);
    if (kept == o.after.end()) {
        if (!(o.result && c.move)) out << "  the source is gone\n";
        // A source is deleted only when every destination named holds its bytes.
        for (Dir d : {c.s->dest, c.s->second})
            if (d != Dir::None && !holdsTheBytes(d))
                out << "  the source is gone, and " << RelDir(d) << " holds no copy of it\n";
    } else if (!(kept->second == Source())) {
        out << "  the source changed\n";
    }
    for (const auto& [path, state] : *o.before) {
        if (path == source) continue;
        const auto now = o.after.find(path);
        if (now == o.after.end())
            out << "  " << path << " was there before and is gone\n";
        else if (!(now->second == state))
            out << "  " << path << " was there before and changed\n";
    }
    for (const auto& [path, state] : o.after) {
        if (o.before->count(path)) continue;
        if (!o.result)
            out << "  " << path << " was left by a failed call\n";
        else if (!Under(path, c.s->dest) && !Under(path, c.s->second))
            out << "  " << path << " is a new file outside the destinations\n";
        else if (state.bytes != SourceBytes())
            out << "  " << path << " is incomplete (" << state.bytes.size() << " bytes)\n";
        else if (state.date != kTime)
            out << "  " << path << " is not dated\n";
    }
    // A success holds a complete, dated copy in every destination; save a CopyFileExt
    // copy, which takes a file of the record's size and date in DestDir for the file
    // without reading it.
    const bool quickSkip =
        c.op == Op::Ext && !c.move && c.s->inDest == Found::SameDateOtherBytes;
    for (Dir d : {c.s->dest, c.s->second}) {
        if (!o.result || d == Dir::None || (quickSkip && d == c.s->dest)) continue;
        const bool delivered = std::any_of(o.after.begin(), o.after.end(), [&](const auto& f) {
            return Under(f.first, d) && f.second == Source();
        });
        if (!delivered) out << "  success, but " << RelDir(d) << " holds no copy\n";
    }
    if (!o.result && o.message.empty()) out << "  a failure without a message\n";
    for (uint32_t h : o.handlesAfter)
        if (!std::binary_search(o.handlesBefore.begin(), o.handlesBefore.end(), h))
            out << "  handle " << h << " stays open\n";
    return out.str();
}

// Handle values are given out lowest first, so a handle opened during a run lies within
// a few slots above the highest one open before it.
std::vector<uint32_t> OpenHandles() {
    static const uint32_t limit = [] {
        const std::vector<uint32_t> all = platform::OpenHandleValues(0x10000);
        return (all.empty() ? 0 : all.back()) + 0x100;
    }();
    return platform::OpenHandleValues(limit);
}

// Runs one transfer of the configuration in a fresh layout under `base` with the fault of
// `p` armed, and takes what it left. With `before`, also takes the layout as it stood.
// With `counts`, answers the calls made of every kind.
Outcome RunPoint(const Config& c, const Point& p, const std::string& base,
                 Tree* before = nullptr, std::vector<int>* counts = nullptr) {
    ScratchDir root(base);
    Prepare(*c.s, root);
    const TransferArgs args = Args(c, root);
    if (before) *before = Snapshot(root.path());
    Outcome o;
    TFileInstance inst;
    inst.CurrentDir = args.SourceDir;
    // Taken just around the call: the test's own output opens handles of its own.
    o.handlesBefore = OpenHandles();
    platform::ResetFaults();
    if (p.what == Point::Fail) platform::FailCall(p.kind, p.n, PlausibleError(p.kind));
    if (p.what == Point::Shorten) platform::ShortenWrite(p.n, kShortKeep);
    o.result = c.op == Op::Ext ? CopyFileExt(inst, args) : CopyFileExt2(inst, args);
    if (counts)
        for (int k = 0; k < static_cast<int>(Call::Count_); ++k)
            counts->push_back(platform::CallCount(static_cast<Call>(k)));
    platform::ResetFaults();
    o.handlesAfter = OpenHandles();
    o.message = inst.LastError.str();
    o.after = Snapshot(root.path());
    return o;
}

struct Operation {
    Op op;
    bool move;
};

std::string NameOf(const Operation& o) {
    return std::string(o.op == Op::Ext ? "CopyFileExt" : "CopyFileExt2") + (o.move ? "Move" : "Copy");
}

void PrintTo(const Operation& o, std::ostream* out) { *out << NameOf(o); }

class TransferFaultSweep : public ::testing::TestWithParam<Operation> {};

}  // namespace

// One operation, copy or move, through every scenario of the table.
TEST_P(TransferFaultSweep, EverySingleFaultKeepsTheFilesSound) {
    const auto [op, move] = GetParam();
    ScratchDir base;
    int points = 0;
    for (const Scenario& s : kScenarios) {
        const Config c{op, move, &s};
        // The layout is the same before every run: taken once.
        Tree before;
        std::vector<int> counts;
        Outcome clean = RunPoint(c, Point{}, base.path(), &before, &counts);
        const int expected = op == Op::Ext ? s.ext : s.ext2;
        if (expected != kEither) {
            EXPECT_EQ(clean.result, expected == 1)
                << Describe(c) << ": clean run, message \"" << clean.message << "\"";
        }
        std::vector<Point> sweep{Point{}};
        for (int k = 0; k < static_cast<int>(Call::Count_); ++k)
            for (int n = 1; n <= counts[k]; ++n)
                sweep.push_back(Point{Point::Fail, static_cast<Call>(k), n});
        for (int n = 1; n <= counts[static_cast<int>(Call::WriteFile)]; ++n)
            sweep.push_back(Point{Point::Shorten, Call::Count_, n});
        for (const Point& p : sweep) {
            Outcome o = p.what == Point::Clean ? std::move(clean) : RunPoint(c, p, base.path());
            o.before = &before;
            EXPECT_EQ(Violations(c, o), "") << Describe(c) << ", " << Describe(p) << ": result "
                                            << o.result << ", message \"" << o.message << "\"";
            ++points;
        }
    }
    std::printf("%d points\n", points);
}

INSTANTIATE_TEST_SUITE_P(Each, TransferFaultSweep,
                         ::testing::Values(Operation{Op::Ext, false}, Operation{Op::Ext, true},
                                           Operation{Op::Ext2, false}, Operation{Op::Ext2, true}),
                         [](const auto& info) { return NameOf(info.param); });
