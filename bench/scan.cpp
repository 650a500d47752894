// Scan cost per file: the library's count, batch scan and takes over 1,000, 10,000 and
// 70,000 ready files, beside a bare loop of listing, exclusive open, size and close made
// with the platform wrappers directly (one system call each).
//
// bench_scan [DIR|-] [SIZES...]: DIR is where the test directories go ("-" or none: the
// temporary directory); SIZES replace the default file counts. A directory
// DIR\carry-bench-scan-N that already exists is scanned as it stands (fill it with N
// non-empty *.DAT files beforehand) and kept; otherwise it is created, filled and removed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/instance.h"
#include "bench_support.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "queue/scan.h"
#include "queue/workdir.h"

using namespace carry;
using platform::MonotonicSeconds;

namespace {

constexpr uint16_t kBatchLimit = 65535;
constexpr int kRounds = 3;

// The bare loop: list, open exclusively, size, close; stops after `limit` entries.
int BareLoop(const std::string& dir, int limit) {
    int ready = 0;
    int seen = 0;
    platform::DirListing listing(dir + "*.DAT");
    platform::DirEntry e;
    while (seen < limit && listing.Next(e)) {
        if (e.IsDirectory()) continue;
        ++seen;
        platform::File f = platform::File::Open(dir + e.name, platform::Access::Read,
                                                platform::ShareNone,
                                                platform::Disposition::OpenExisting);
        if (f.IsOpen() && f.Size32() == e.size) ++ready;
    }
    return ready;
}

struct Row {
    int files = 0;
    int batch = 0;          // entries the scan queued
    double scanUs = 0;      // library scan, per queued file
    double bareUs = 0;      // bare loop over the same number of entries, per file
    double countUs = 0;     // GetFilesCount, per file
    double takeUs = 0;      // GetFirstFile from the filled queue, per file
    double compares = 0;    // name comparisons per queued file
};

Row Measure(const std::string& base, int files) {
    Row row;
    row.files = files;
    const std::string dir = base + "carry-bench-scan-" + std::to_string(files) + "\\";
    // A directory prepared beforehand is used as it stands and left in place: creating
    // tens of thousands of files costs more under Wine than scanning them.
    const bool prepared = platform::IsDirectory(dir);
    if (!prepared) {
        const double t0 = MonotonicSeconds();
        if (!platform::MakeDirectory(dir.substr(0, dir.size() - 1)) ||
            !bench::MakeNumberedFiles(dir, files, 16)) {
            std::fprintf(stderr, "cannot create %d files in %s\n", files, dir.c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "created %d files in %.1f s\n", files, MonotonicSeconds() - t0);
    }

    TFileInstance instance;
    instance.BatchLimit = kBatchLimit;
    SetCurrentDirectory(instance, dir);
    SetCurrentMask(instance, "*.DAT");

    BareLoop(dir, files);  // warms the caches for both
    double bestScan = 1e30, bestBare = 1e30, bestCount = 1e30, bestTake = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        platform::ResetFaults();
        double t0 = MonotonicSeconds();
        RescanSearchDirectory(instance);
        double t1 = MonotonicSeconds();
        row.batch = static_cast<int>(instance.FileQueue.size());
        row.compares = static_cast<double>(platform::CallCount(platform::Call::CompareStringA)) /
                       row.batch;
        bestScan = std::min(bestScan, t1 - t0);

        t0 = MonotonicSeconds();
        const int ready = BareLoop(dir, row.batch);
        t1 = MonotonicSeconds();
        bestBare = std::min(bestBare, t1 - t0);
        if (ready != row.batch) std::fprintf(stderr, "bare loop found %d ready\n", ready);

        t0 = MonotonicSeconds();
        const int counted = GetFilesCount(instance);
        t1 = MonotonicSeconds();
        bestCount = std::min(bestCount, t1 - t0);
        if (counted != files) std::fprintf(stderr, "count %d of %d\n", counted, files);

        t0 = MonotonicSeconds();
        const size_t queued = instance.FileQueue.size();
        for (size_t i = 0; i < queued; ++i) GetFirstFile(instance);
        t1 = MonotonicSeconds();
        bestTake = std::min(bestTake, t1 - t0);
    }
    row.scanUs = bestScan * 1e6 / row.batch;
    row.bareUs = bestBare * 1e6 / row.batch;
    row.countUs = bestCount * 1e6 / files;
    row.takeUs = bestTake * 1e6 / row.batch;
    if (!prepared) {
        bench::DeleteFilesIn(dir);
        platform::RemoveDirectoryPath(dir.substr(0, dir.size() - 1));
    }
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    std::string base = argc > 1 && std::string(argv[1]) != "-" ? argv[1] : bench::TempBase();
    if (base.back() != '\\') base.push_back('\\');
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 70000};

    std::printf("batch limit %u, best of %d rounds, times in microseconds per file\n",
                kBatchLimit, kRounds);
    std::printf("%8s %8s %10s %10s %10s %10s %10s %10s %8s\n", "files", "queued", "scan",
                "bare loop", "overhead", "count", "take", "compares", "log2");
    for (int files : sizes) {
        const Row r = Measure(base, files);
        std::printf("%8d %8d %10.2f %10.2f %10.2f %10.2f %10.3f %10.2f %8.2f\n", r.files,
                    r.batch, r.scanUs, r.bareUs, r.scanUs - r.bareUs, r.countUs, r.takeUs,
                    r.compares, std::log2(static_cast<double>(r.batch)));
        std::fflush(stdout);
    }
    return 0;
}
