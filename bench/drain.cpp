// Draining a directory of many small files: GetFirstFile + CopyFileExt (a move) against a
// minimal loop (one listing, exclusive open, copy, delete); then the same on a real disk
// against a minimal loop that also writes each copy out to the disk before it deletes
// the source, which is what a durable move costs at the least.
//   bench_drain [WORK_DIR] [FILES] [BATCH] [DISK_DIR] [DISK_FILES]
// WORK_DIR (default: the temporary directory) is best a RAM disk, where writing a file
// out costs nothing; DISK_DIR (default: WORK_DIR) is a directory on a disk, drained of
// DISK_FILES files (default 2000: each flush waits for the disk).
#include <cstdio>

#include "bench_support.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/listing.h"

using namespace bench;
namespace P = carry::platform;

namespace {

constexpr uint32_t kFileSize = 4096;

// Answers the number of files moved.
int DrainWithLibrary(const std::string& in, const std::string& out, uint32_t batch) {
    const int32_t key = 91;
    carrylib_InitFileLib(key, batch);
    const CarryString sIn = Str(in), sOut = Str(out), none = Str(""), mask = Str("*.DAT");
    carrylib_SetCurrentDirectory(key, &sIn);
    carrylib_SetCurrentMask(key, &mask);
    carrylib_RescanSearchDirectory(key);
    int moved = 0;
    for (;;) {
        TFileInfoRec rec;
        carrylib_GetFirstFile(&rec, key);
        if (rec.NameLength == 0) break;
        if (carrylib_CopyFileExt(key, &sIn, &sOut, &none, rec, &none, 1, 0, 0) != 1) break;
        ++moved;
    }
    carrylib_CloseFileLib(key);
    return moved;
}

int DrainMinimal(const std::string& in, const std::string& out, bool flush) {
    std::vector<P::DirEntry> entries;
    {
        P::DirListing list(in + "*.DAT");
        P::DirEntry e;
        while (list.Next(e))
            if (!e.IsDirectory()) entries.push_back(e);
    }
    std::vector<char> buffer(kBlock);
    int moved = 0;
    for (const auto& e : entries) {
        if (!MinimalCopy(in + e.name, out + e.name, e.dosTime, buffer.data(), flush)) break;
        if (!P::DeletePath(in + e.name)) break;
        ++moved;
    }
    return moved;
}

struct Medians {
    double library = 0;
    double minimal = 0;
    double ratio = 0;  // the median of the ratios within each round
};

// `rounds` rounds of both drains in `work`, the order of the two turning each round.
bool Measure(const std::string& work, int files, uint32_t batch, bool flushMinimal, int rounds,
             Medians& medians) {
    const std::string in = Subdir(work, "in"), out = Subdir(work, "out");
    std::vector<double> lib, minimal, ratios;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        double t[2] = {0, 0};  // library, minimal
        for (int step = 0; step < 2 && ok; ++step) {
            const bool library = (round + step) % 2 == 0;
            DeleteFilesIn(out);
            DeleteFilesIn(in);
            if (!MakeNumberedFiles(in, files, kFileSize)) {
                std::fprintf(stderr, "cannot create the files in %s\n", in.c_str());
                ok = false;
                break;
            }
            const double t0 = P::MonotonicSeconds();
            const int moved = library ? DrainWithLibrary(in, out, batch)
                                      : DrainMinimal(in, out, flushMinimal);
            t[library ? 0 : 1] = P::MonotonicSeconds() - t0;
            if (moved != files) {
                std::fprintf(stderr, "%s moved %d of %d\n", library ? "library" : "minimal",
                             moved, files);
                ok = false;
            }
        }
        lib.push_back(t[0]);
        minimal.push_back(t[1]);
        ratios.push_back(t[0] / t[1]);
    }
    DeleteFilesIn(out);
    DeleteFilesIn(in);
    P::RemoveDirectoryPath(in.substr(0, in.size() - 1));
    P::RemoveDirectoryPath(out.substr(0, out.size() - 1));
    P::RemoveDirectoryPath(work.substr(0, work.size() - 1));
    if (ok) medians = {Median(lib), Median(minimal), Median(ratios)};
    return ok;
}

void Print(const Medians& m, int files, const char* minimalName, const char* goal) {
    std::printf("  GetFirstFile + CopyFileExt  %7.3f s  %6.0f files/s\n", m.library,
                files / m.library);
    std::printf("  %-26s %7.3f s  %6.0f files/s\n", minimalName, m.minimal, files / m.minimal);
    std::printf("(c) library / minimal = %.3f (goal <= %s); medians differ by %.0f us per file\n",
                m.ratio, goal, (m.library - m.minimal) / files * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    carry::AttachLibrary();  // what loading the DLL does
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const uint32_t batch = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 100;
    const std::string work = WorkDir(argc, argv, "carry-bench-drain");
    Medians plain, durable;
    if (!Measure(work, files, batch, false, 3, plain)) return 1;
    std::printf("drain of %d files of %u bytes, batch %u, medians of 3 rounds side by side, in %s\n",
                files, kFileSize, batch, work.c_str());
    Print(plain, files, "minimal loop", "1.3");
    const std::string disk =
        WorkDir(argc > 4 ? argv[4] : argc > 1 ? argv[1] : "", "carry-bench-drain-disk");
    const int diskFiles = argc > 5 ? std::atoi(argv[5]) : 2000;
    // A disk shared with others is noisier than memory: more rounds.
    if (!Measure(disk, diskFiles, batch, true, 7, durable)) return 1;
    std::printf("drain of %d files on a disk, medians of 7 rounds, in %s; the minimal loop "
                "writes each copy out before it deletes the source\n", diskFiles, disk.c_str());
    Print(durable, diskFiles, "minimal loop with flush", "1.05");
    return 0;
}
