// Draining a directory of many small files: GetFirstFile + CopyFileExt (a move) against a
// minimal loop (one listing, exclusive open, copy, delete); names in lower case, as a
// Linux writer leaves them, against names in upper case, as the records hold them;
// GetFirstFile + CopyFileExt2 against GetFirstFile + CopyFileExt; then the same drain on
// a real disk against a minimal loop that also makes the calls that a durable move must
// make (the readiness open, the free-space query) and moves each file as a mover that
// survives a power cut does: the copy written under a temporary name, dated, written out
// to the disk, renamed into place without replacing, then the source deleted. That is
// what a durable move costs at the least. Every figure is measured with the destination
// empty and again with 10,000 files already in it (PREFILL: the counts to measure with,
// separated by commas; default 0,10000).
//   bench_drain [WORK_DIR] [FILES] [BATCH] [DISK_DIR] [DISK_FILES] [CASE_FILES] [PREFILL]
// WORK_DIR (default: the temporary directory) is best a RAM disk, where writing a file
// out costs nothing; DISK_DIR (default: WORK_DIR) is a directory on a disk, drained of
// DISK_FILES files (default 2000: each flush waits for the disk). The names are compared
// at CASE_FILES files (default 20000), where a search of the directory shows.
#include <cstdio>
#include <functional>

#include "bench_support.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/disk.h"
#include "platform/listing.h"

using namespace bench;
namespace P = carry::platform;

namespace {

constexpr uint32_t kFileSize = 4096;

// Answers the number of files moved.
int DrainWithLibrary(const std::string& in, const std::string& out, uint32_t batch, bool ext2) {
    const int32_t key = 91;
    carrylib_InitFileLib(key, batch);
    const CarryString sIn = Str(in), sOut = Str(out), none = Str(""), mask = Str("*.DAT");
    carrylib_SetCurrentDirectory(key, &sIn);
    carrylib_SetCurrentMask(key, &mask);
    carrylib_RescanSearchDirectory(key);
    auto transfer = ext2 ? carrylib_CopyFileExt2 : carrylib_CopyFileExt;
    int moved = 0;
    for (;;) {
        TFileInfoRec rec;
        carrylib_GetFirstFile(&rec, key);
        if (rec.NameLength == 0) break;
        if (transfer(key, &sIn, &sOut, &none, rec, &none, 1, 0, 0) != 1) break;
        ++moved;
    }
    carrylib_CloseFileLib(key);
    return moved;
}

// With `durable`, each file is also opened as the readiness test opens it and the
// destination's free space is asked, and each file is moved by CarefulMove through a
// directory of the loop's own inside the destination.
int DrainMinimal(const std::string& in, const std::string& out, bool durable) {
    const std::vector<P::DirEntry> entries = ListFiles(in + "*.DAT");
    std::vector<char> buffer(kBlock);
    const std::string root = out.substr(0, 1) + ":\\";
    const std::string temp = out + "~tmp\\";
    if (durable) P::MakeDirectory(temp.substr(0, temp.size() - 1));
    int moved = 0;
    for (const auto& e : entries) {
        if (durable) {
            File ready = File::Open(in + e.name, Access::Read, P::ShareNone,
                                    Disposition::OpenExisting);
            if (!ready.IsOpen() || ready.Size32() != e.size) break;
            ready.Close();
            if (P::FreeBytes(root) <= static_cast<int64_t>(e.size)) break;
        }
        const bool done =
            durable ? CarefulMove(in + e.name, temp, e.name, out + e.name, e.dosTime, buffer.data())
                    : MinimalCopy(in + e.name, out + e.name, e.dosTime, buffer.data()) &&
                          P::DeletePath(in + e.name);
        if (!done) break;
        ++moved;
    }
    return moved;
}

// One side of a comparison: how the files are named, and the drain that moves them.
struct Side {
    bool lowerCase;
    std::function<int(const std::string& in, const std::string& out)> drain;
};

struct Medians {
    double a = 0;
    double b = 0;
    double ratio = 0;  // the median of the ratios a / b within each round
};

// `rounds` rounds of both sides in `work`, the order of the two turning each round; the
// destination holds `prefill` other files (P000000.DAT onwards) throughout.
bool Measure(const std::string& work, int files, int rounds, int prefill, const Side& a,
             const Side& b, Medians& medians) {
    const std::string in = Subdir(work, "in"), out = Subdir(work, "out");
    if (prefill > 0 && !MakeNumberedFiles(out, prefill, kFileSize, false, 'P')) {
        std::fprintf(stderr, "cannot create the files in %s\n", out.c_str());
        return false;
    }
    std::vector<double> ta, tb, ratios;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        double t[2] = {0, 0};
        for (int step = 0; step < 2 && ok; ++step) {
            const int which = (round + step) % 2;
            const Side& side = which == 0 ? a : b;
            DeleteFilesIn(out, 'P');
            DeleteFilesIn(in);
            if (!MakeNumberedFiles(in, files, kFileSize, side.lowerCase)) {
                std::fprintf(stderr, "cannot create the files in %s\n", in.c_str());
                ok = false;
                break;
            }
            const double t0 = P::MonotonicSeconds();
            const int moved = side.drain(in, out);
            t[which] = P::MonotonicSeconds() - t0;
            if (moved != files) {
                std::fprintf(stderr, "a drain moved %d of %d\n", moved, files);
                ok = false;
            }
        }
        ta.push_back(t[0]);
        tb.push_back(t[1]);
        ratios.push_back(t[0] / t[1]);
    }
    RemoveDirTree(work);
    if (ok) medians = {Median(ta), Median(tb), Median(ratios)};
    return ok;
}

void Print(const Medians& m, int files, const char* nameA, const char* nameB, const char* goal) {
    std::printf("  %-34s %7.3f s  %6.0f files/s\n", nameA, m.a, files / m.a);
    std::printf("  %-34s %7.3f s  %6.0f files/s\n", nameB, m.b, files / m.b);
    std::printf("(c) %s / %s = %.3f (goal <= %s); medians differ by %.0f us per file\n", nameA,
                nameB, m.ratio, goal, (m.a - m.b) / files * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    carry::AttachLibrary();  // what loading the DLL does
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const uint32_t batch = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 100;
    const int caseFiles = argc > 6 ? std::atoi(argv[6]) : 20000;
    std::vector<int> prefills;
    for (const char* p = argc > 7 ? argv[7] : "0,10000"; *p != 0;) {
        prefills.push_back(std::atoi(p));
        while (*p != 0 && *p++ != ',') {
        }
    }
    const std::string base = argc > 1 ? argv[1] : "";
    const std::string disk = argc > 4 ? argv[4] : base;
    const int diskFiles = argc > 5 ? std::atoi(argv[5]) : 2000;
    auto library = [batch](bool ext2) {
        return [batch, ext2](const std::string& in, const std::string& out) {
            return DrainWithLibrary(in, out, batch, ext2);
        };
    };
    auto minimal = [](bool durable) {
        return [durable](const std::string& in, const std::string& out) {
            return DrainMinimal(in, out, durable);
        };
    };

    for (const int held : prefills) {
        std::printf("== destination holding %d other files\n", held);
        Medians plain, names, ext2, durable;
        if (!Measure(WorkDir(base, "carry-bench-drain"), files, 3, held, {false, library(false)},
                     {false, minimal(false)}, plain))
            return 1;
        std::printf("drain of %d files of %u bytes, batch %u, medians of 3 rounds side by side\n",
                    files, kFileSize, batch);
        Print(plain, files, "GetFirstFile + CopyFileExt", "minimal loop", "1.35");

        if (!Measure(WorkDir(base, "carry-bench-drain-ext2"), files, 3, held,
                     {false, library(true)}, {false, library(false)}, ext2))
            return 1;
        std::printf("drain of %d files, CopyFileExt2 against CopyFileExt\n", files);
        Print(ext2, files, "GetFirstFile + CopyFileExt2", "GetFirstFile + CopyFileExt", "1.15");

        // A disk shared with others is noisier than memory: more rounds.
        if (!Measure(WorkDir(disk, "carry-bench-drain-disk"), diskFiles, 7, held,
                     {false, library(false)}, {false, minimal(true)}, durable))
            return 1;
        std::printf("drain of %d files on a disk, medians of 7 rounds; the minimal loop opens "
                    "each file as the readiness test does, asks the free space, and writes each "
                    "copy under a temporary name, dates it, writes it out and renames it into "
                    "place before it deletes the source\n", diskFiles);
        Print(durable, diskFiles, "GetFirstFile + CopyFileExt", "durable minimal loop", "1.08");

        // One round: each drain creates its copies in a directory growing to CASE_FILES files,
        // and under Wine every new name costs a search of that directory, on both sides.
        if (!Measure(WorkDir(base, "carry-bench-drain-case"), caseFiles, 1, held,
                     {true, library(false)}, {false, library(false)}, names))
            return 1;
        std::printf("drain of %d files with CopyFileExt, names in lower case against upper "
                    "case, one round\n", caseFiles);
        Print(names, caseFiles, "lower-case names", "upper-case names", "1.1");
        std::fflush(stdout);
    }
    return 0;
}
