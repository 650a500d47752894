// Draining a directory of many small files: GetFirstFile + CopyFileExt (a move) against a
// minimal loop (one listing, exclusive open, copy, delete).
//   bench_drain [WORK_DIR] [FILES] [BATCH]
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

int DrainMinimal(const std::string& in, const std::string& out) {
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
        if (!MinimalCopy(in + e.name, out + e.name, e.dosTime, buffer.data())) break;
        if (!P::DeletePath(in + e.name)) break;
        ++moved;
    }
    return moved;
}

}  // namespace

int main(int argc, char** argv) {
    carry::AttachLibrary();  // what loading the DLL does
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const uint32_t batch = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 100;
    const std::string work = WorkDir(argc, argv, "carry-bench-drain");
    const std::string in = Subdir(work, "in"), out = Subdir(work, "out");
    std::vector<double> lib, minimal;
    for (int round = 0; round < 3; ++round) {
        for (int variant = 0; variant < 2; ++variant) {
            DeleteFilesIn(out);
            DeleteFilesIn(in);
            if (!MakeNumberedFiles(in, files, kFileSize)) {
                std::fprintf(stderr, "cannot create the files in %s\n", in.c_str());
                return 2;
            }
            const double t0 = P::MonotonicSeconds();
            const int moved = variant == 0 ? DrainWithLibrary(in, out, batch) : DrainMinimal(in, out);
            const double t = P::MonotonicSeconds() - t0;
            if (moved != files) {
                std::fprintf(stderr, "%s moved %d of %d\n", variant == 0 ? "library" : "minimal",
                             moved, files);
                return 1;
            }
            (variant == 0 ? lib : minimal).push_back(t);
        }
    }
    DeleteFilesIn(out);
    DeleteFilesIn(in);
    P::RemoveDirectoryPath(in.substr(0, in.size() - 1));
    P::RemoveDirectoryPath(out.substr(0, out.size() - 1));
    P::RemoveDirectoryPath(work.substr(0, work.size() - 1));
    std::printf("drain of %d files of %u bytes, batch %u, median of 3 rounds side by side\n",
                files, kFileSize, batch);
    std::printf("  GetFirstFile + CopyFileExt  %7.3f s  %6.0f files/s\n", Median(lib),
                files / Median(lib));
    std::printf("  minimal loop                %7.3f s  %6.0f files/s\n", Median(minimal),
                files / Median(minimal));
    std::printf("(c) library / minimal = %.3f (goal <= 1.3)\n", Median(lib) / Median(minimal));
    return 0;
}
