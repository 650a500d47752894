// What the sweep of leftovers costs a drain. An instance sweeps a directory's temporary
// folder at its first transfer there and again once the age bound (an hour) has passed
// since its last look; every transfer in between asks whether a sweep is due. Measured:
// the drain as it runs (one sweep, then only the asking), against the same drain with this
// process's clock moved past the bound before every transfer, so that each one sweeps the
// destination's and the incoming directory's folders, each of which holds LIVE young files
// of another host that the sweep must open and keep (the worst a sweep meets). The
// difference per file is the cost of one sweep of both folders; a long drain pays it once
// an hour. Also the asking alone, in a loop.
//   bench_sweep [WORK_DIR] [FILES] [LIVE]   (defaults: the temporary directory, 500, 8)
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "bench_support.h"
#include "frame/exports.h"
#include "frame/instance.h"
#include "frame/registry.h"
#include "platform/faults.h"
#include "transfer/temp_names.h"

using namespace bench;
namespace P = carry::platform;

namespace {

constexpr uint32_t kFileSize = 4096;
constexpr int kRounds = 7;

// Moves every file of `in` into `out`; with `everySweep`, the clock passes the bound
// before each transfer. Answers the files moved.
int Drain(const std::string& in, const std::string& out, bool everySweep) {
    const int32_t key = 92;
    carrylib_InitFileLib(key, 60000);
    const CarryString sIn = Str(in), sOut = Str(out), none = Str(""), mask = Str("*.DAT");
    carrylib_SetCurrentDirectory(key, &sIn);
    carrylib_SetCurrentMask(key, &mask);
    carrylib_RescanSearchDirectory(key);
    int moved = 0;
    int64_t shift = 0;
    for (;;) {
        TFileInfoRec rec;
        carrylib_GetFirstFile(&rec, key);
        if (rec.NameLength == 0) break;
        if (everySweep) P::ShiftClock(shift += static_cast<int64_t>(carry::LeftoverAge) + 1);
        if (carrylib_CopyFileExt(key, &sIn, &sOut, &none, rec, &none, 1, 0, 0) != 1) break;
        ++moved;
    }
    P::ShiftClock(0);
    carrylib_CloseFileLib(key);
    return moved;
}

// `count` files of the library's pattern in the temporary folder of `dir`, held open with
// no sharing into `held`, as another host's live copies stand there: each sweep opens
// each of them and keeps it.
bool PutLive(const std::string& dir, int count, std::vector<File>& held) {
    std::string folder = dir;
    folder += carry::TempFolder;
    P::MakeDirectory(folder.substr(0, folder.size() - 1));
    for (int i = 0; i < count; ++i) {
        File f = File::OpenWithDelete(folder + carry::NewTempName(), Access::Write,
                                      P::ShareNone, Disposition::CreateNew);
        if (!f.IsOpen() || !f.Write("live", 4)) return false;
        held.push_back(std::move(f));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    carry::AttachLibrary();
    const std::string work = WorkDir(argc, argv, "sweep");
    const int files = argc > 2 ? std::atoi(argv[2]) : 500;
    const int live = argc > 3 ? std::atoi(argv[3]) : 8;
    const std::string in = Subdir(work, "in"), out = Subdir(work, "out");
    std::vector<File> held;
    if (!PutLive(in, live, held) || !PutLive(out, live, held)) {
        std::fprintf(stderr, "cannot create the live copies in %s\n", work.c_str());
        return 1;
    }
    std::vector<double> asIs, swept;
    for (int round = 0; round < kRounds; ++round) {
        for (int step = 0; step < 2; ++step) {
            const bool everySweep = (round + step) % 2 == 1;
            DeleteFilesIn(out);
            if (!MakeNumberedFiles(in, files, kFileSize)) {
                std::fprintf(stderr, "cannot create the files in %s\n", in.c_str());
                return 1;
            }
            const double t0 = P::MonotonicSeconds();
            const int moved = Drain(in, out, everySweep);
            const double ms = (P::MonotonicSeconds() - t0) * 1000 / files;
            if (moved != files) {
                std::fprintf(stderr, "moved %d of %d files\n", moved, files);
                return 1;
            }
            (everySweep ? swept : asIs).push_back(ms);
        }
    }
    // The asking alone: four directories in the instance's list, none due.
    carry::TFileInstance instance;
    const std::string dirs[] = {in, out, work, work + "x\\"};
    for (const std::string& d : dirs) carry::SweepLeftovers(instance, d);
    constexpr int kAsks = 1000000;
    const double t0 = P::MonotonicSeconds();
    for (int i = 0; i < kAsks; ++i) carry::SweepLeftovers(instance, dirs[i % 4]);
    const double askNs = (P::MonotonicSeconds() - t0) * 1e9 / kAsks;

    const double a = Median(asIs), s = Median(swept);
    std::printf("sweep of leftovers: %d moves of %u-byte files, %d live files in each of the two "
                "folders, median of %d rounds\n",
                files, kFileSize, live, kRounds);
    std::printf("  drain as it runs (one sweep, then asking) : %.3f ms a file\n", a);
    std::printf("  a sweep of both folders at every transfer  : %.3f ms a file\n", s);
    std::printf("  one sweep of both folders                  : %.3f ms, paid once an hour\n",
                s - a);
    std::printf("  asking whether a sweep is due              : %.0f ns a call (up to 4 a transfer)\n",
                askNs);
    for (File& f : held) {
        f.MarkForDeletion(true);
        f.Close();
    }
    RemoveDirTree(work);
    return 0;
}
