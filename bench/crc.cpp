// CRC-32 throughput: Crc32 against zlib's crc32() over a 256 MiB buffer, and FileCrc32
// against a bare read pass over a cached 256 MiB file, in one run.
// Usage: bench_crc [DIRECTORY_WITH_BACKSLASH]   (the file goes there; default %TEMP%)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef HAVE_ZLIB
#include <zlib.h>
#endif

#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/process.h"

using namespace carry::platform;

namespace {

// Must stay a multiple of kReadBlock, here 256 blocks: the loop that writes the test file takes
// whole blocks from the buffer and would otherwise run past its end.
constexpr size_t kSize = 256u << 20;
constexpr uint32_t kReadBlock = 1u << 20;  // the block size of FileCrc32
constexpr int kRounds = 5;

// Decimal gigabytes, not GiB: 268435456 bytes in 0.1 s is 2.68 GB/s.
double GBps(double seconds) { return static_cast<double>(kSize) / seconds / 1e9; }

// Best of kRounds runs of `run`, in seconds.
template <typename F>
double Best(F run) {
    // Starts above any real time, so the first run replaces it. The minimum is kept because
    // interruptions by other work only add time.
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const double t0 = MonotonicSeconds();
        run();
        const double t = MonotonicSeconds() - t0;
        if (t < best) best = t;
    }
    return best;
}

// A read error ends the loop just as the end of the file does, and the answer is still true; the
// caller detects a short pass by comparing `total` with kSize. `total` starts again from 0 in each
// pass that opens the file.
bool BareReadPass(const std::string& path, uint64_t& total) {
    File file = File::Open(path, Access::Read, ShareRead | ShareWrite, Disposition::OpenExisting);
    Buffer buffer = Buffer::Allocate(kReadBlock);
    if (!file.IsOpen() || !buffer) return false;
    total = 0;
    uint32_t got = 0;
    while (file.Read(buffer.data(), kReadBlock, got) && got > 0) total += got;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint8_t> data(kSize);
    uint32_t x = 12345;
    // Takes the top byte of each generator step, since the low bits of a generator modulo 2^32
    // repeat after very short periods.
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);

    std::printf("CRC-32 over a %zu MiB buffer, best of %d\n", kSize >> 20, kRounds);
    std::printf("  engines: clmul %s, wide clmul %s\n",
                CrcEngineAvailable(CrcEngine::Clmul) ? "yes" : "no",
                CrcEngineAvailable(CrcEngine::WideClmul) ? "yes" : "no");
    // Storing each result in a volatile keeps the compiler from dropping calls whose value is
    // otherwise unused.
    volatile uint32_t sink = 0;
    // Kept beyond the timing as the reference value for zlib's result and for the CRC of the file.
    uint32_t ours = 0;
    const double tOurs = Best([&] { sink = ours = Crc32(data.data(), data.size()); });
    const double tSlicing =
        Best([&] { sink = Crc32With(CrcEngine::Slicing, data.data(), data.size()); });
    std::printf("  Crc32              %7.2f GB/s  (crc %08x)\n", GBps(tOurs), ours);
    std::printf("  slicing-by-16      %7.2f GB/s\n", GBps(tSlicing));
    // Naming an engine bypasses any choice made by Crc32, so its availability is tested first.
    if (CrcEngineAvailable(CrcEngine::Clmul)) {
        const double t =
            Best([&] { sink = Crc32With(CrcEngine::Clmul, data.data(), data.size()); });
        std::printf("  128-bit clmul      %7.2f GB/s\n", GBps(t));
    }
#ifdef HAVE_ZLIB
    // The length passed to zlib is narrowed to uInt; kSize fits, but 4 GiB or more would not.
    uLong theirs = 0;
    const double tZlib = Best([&] {
        sink = static_cast<uint32_t>(
            theirs = crc32(0L, data.data(), static_cast<uInt>(data.size())));
    });
    std::printf("  zlib crc32()       %7.2f GB/s  (crc %08lx)\n", GBps(tZlib), theirs);
    // Time over time, inverted to give a speed ratio: 0.2 s for zlib against 0.1 s here prints
    // 2.00, twice as fast.
    std::printf("  ratio Crc32 / zlib %7.2f\n", tZlib / tOurs);
    if (theirs != ours) std::printf("  MISMATCH with zlib\n");
#else
    std::printf("  zlib not linked: no comparison\n");
#endif

    std::string dir = argc > 1 ? argv[1] : "";
    if (dir.empty()) {
        const char* temp = std::getenv("TEMP");
        dir = temp ? temp : "C:\\";
    }
    if (dir.back() != '\\') dir.push_back('\\');
    const std::string path = dir + "carry-bench-crc.bin";
    {
        // The inner scope closes this exclusive handle before the file is opened again for
        // reading.
        File out = File::Open(path, Access::Write, ShareNone, Disposition::CreateAlways);
        bool written = out.IsOpen();
        // A failed open skips the loop and a failed write ends it, so the single test below covers
        // both.
        for (size_t off = 0; written && off < kSize; off += kReadBlock)
            written = out.Write(data.data() + off, kReadBlock);
        if (!written) {
            std::printf("cannot write %s\n", path.c_str());
            DeletePath(path);
            return 1;
        }
    }
    // Assigning an empty vector releases the 256 MiB, where clear() would keep the capacity.
    data = std::vector<uint8_t>();  // the file is read from the cache, not this buffer

    std::printf("FileCrc32 over a cached %zu MiB file, %u KiB reads, best of %d\n",
                kSize >> 20, kReadBlock >> 10, kRounds);
    uint64_t total = 0;
    BareReadPass(path, total);  // warms the cache
    bool readOk = true;
    // The pass stands before `&& readOk` so that it runs in every round; the other way round, one
    // failure would skip the later reads and yield a falsely short best time.
    const double tRead = Best([&] { readOk = BareReadPass(path, total) && readOk; });
    FileCrcResult fileCrc;
    const double tFile = Best([&] { fileCrc = FileCrc32(path); });
    // Deleted before the results are checked, so the failure exit leaves no test file behind
    // either.
    DeletePath(path);
    if (!readOk || total != kSize || !fileCrc.ok) {
        std::printf("  reading the file failed\n");
        return 1;
    }
    std::printf("  bare read pass     %7.2f GB/s\n", GBps(tRead));
    // The file holds the same bytes as the buffer did, so both CRCs must agree.
    std::printf("  FileCrc32          %7.2f GB/s  (crc %08x%s)\n", GBps(tFile), fileCrc.crc,
                fileCrc.crc == ours ? "" : ", MISMATCH");
    // Speed relative to the bare read: 0.100 s against 0.125 s prints 0.80.
    std::printf("  ratio FileCrc32 / bare read %5.2f\n", tRead / tFile);
    return 0;
}
