// CopyFileExt of one large file, measured side by side with the minimal loop and with
// the system's CopyFileA; its second copy against two separate copies; and the refusal of
// CopyFileExt2 when the destination holds a file of that name and size with other bytes
// (both files read for their CRC-32) against the minimal loop's copy. Measured with the
// destinations empty and again with PREFILL other files (default 10,000) in each.
//   bench_copy [WORK_DIR] [MiB] [PREFILL]
#include <cstdio>
#include <functional>

#include "bench_support.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/system_copy.h"

using namespace bench;
namespace P = carry::platform;

namespace {

int Run(const std::string& work, uint64_t mib, int prefill) {
    const uint64_t size = mib << 20;
    const std::string in = Subdir(work, "in"), a = Subdir(work, "a"), b = Subdir(work, "b"),
                      c = Subdir(work, "c");
    if (prefill > 0 && (!MakeNumberedFiles(a, prefill, 4096, false, 'P') ||
                        !MakeNumberedFiles(b, prefill, 4096, false, 'P') ||
                        !MakeNumberedFiles(c, prefill, 4096, false, 'P'))) {
        std::fprintf(stderr, "cannot fill the destinations in %s\n", work.c_str());
        return 2;
    }
    const std::string name = "BIG.BIN";
    // `c` holds a file of the same name and size whose bytes differ: CopyFileExt2 refuses it.
    if (!MakeFile(in + name, size, 12345) || !MakeFile(c + name, size, 54321)) {
        std::fprintf(stderr, "cannot write the source in %s\n", in.c_str());
        return 2;
    }
    const int32_t key = 77;
    carrylib_InitFileLib(key, 100);
    const CarryString sIn = Str(in), sA = Str(a), sB = Str(b), sC = Str(c), none = Str("");
    const TFileInfoRec rec = Rec(name, static_cast<uint32_t>(size), kDosTime);
    std::vector<char> buffer(kBlock);

    auto clean = [&] {
        P::DeletePath(a + name);
        P::DeletePath(b + name);
    };
    struct Variant {
        const char* label;
        std::function<bool()> run;
        std::vector<double> times;
    };
    std::vector<Variant> variants = {
        {"CopyFileExt", [&] { return carrylib_CopyFileExt(key, &sIn, &sA, &none, rec, &none, 0, 0, 0) == 1; }, {}},
        {"minimal loop", [&] { return MinimalCopy(in + name, a + name, kDosTime, buffer.data()); }, {}},
        {"CopyFileA", [&] { return P::CopyFileNoReplace(in + name, a + name); }, {}},
        {"CopyFileExt + second", [&] { return carrylib_CopyFileExt(key, &sIn, &sA, &sB, rec, &none, 0, 0, 0) == 1; }, {}},
        {"two CopyFileExt", [&] {
             return carrylib_CopyFileExt(key, &sIn, &sA, &none, rec, &none, 0, 0, 0) == 1 &&
                    carrylib_CopyFileExt(key, &sIn, &sB, &none, rec, &none, 0, 0, 0) == 1;
         }, {}},
        {"two minimal loops", [&] {
             return MinimalCopy(in + name, a + name, kDosTime, buffer.data()) &&
                    MinimalCopy(in + name, b + name, kDosTime, buffer.data());
         }, {}},
        {"CopyFileExt2 refusal", [&] {
             return carrylib_CopyFileExt2(key, &sIn, &sC, &none, rec, &none, 0, 0, 0) == 0 &&
                    P::IsExistingFile(c + name);
         }, {}},
    };
    // The order turns from round to round, so that no variant always follows the one
    // that left the most written data behind.
    const int rounds = 9;
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < variants.size(); ++k) {
            Variant& v = variants[(r + k) % variants.size()];
            clean();
            const double t0 = P::MonotonicSeconds();
            const bool ok = v.run();
            const double t = P::MonotonicSeconds() - t0;
            if (!ok) {
                CarryString err{};
                carrylib_GetCopyFileErr(&err, key);
                std::fprintf(stderr, "%s failed: %.*s\n", v.label, err.Length, err.Chars);
                return 1;
            }
            v.times.push_back(t);
        }
    }
    carrylib_CloseFileLib(key);
    RemoveDirTree(work);

    std::printf("copy of %llu MiB into destinations holding %d other files, median of %d "
                "rounds run side by side; ratios are medians of the ratios within each round\n",
                static_cast<unsigned long long>(mib), prefill, rounds);
    for (const auto& v : variants)
        std::printf("  %-22s %8.3f s  %7.1f MB/s of source\n", v.label, Median(v.times),
                    size / 1e6 / Median(v.times));
    auto ratio = [&](int i, int j) {
        std::vector<double> r;
        for (int k = 0; k < rounds; ++k) r.push_back(variants[i].times[k] / variants[j].times[k]);
        return Median(r);
    };
    std::printf("(a) CopyFileExt / minimal loop     = %.3f (goal <= 1.08)\n", ratio(0, 1));
    std::printf("    CopyFileExt / CopyFileA        = %.3f (for information)\n", ratio(0, 2));
    std::printf("(b) CopyFileExt+second / two CopyFileExt = %.3f (goal <= 0.98)\n", ratio(3, 4));
    std::printf("    CopyFileExt+second / two minimal loops = %.3f\n", ratio(3, 5));
    std::printf("(c) CopyFileExt2 refusal / minimal loop = %.3f (goal <= 1.7)\n", ratio(6, 1));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    carry::AttachLibrary();  // what loading the DLL does
    const uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 256;
    const int prefill = argc > 3 ? std::atoi(argv[3]) : 10000;
    for (const int held : {0, prefill})
        if (const int status = Run(WorkDir(argc, argv, "carry-bench-copy"), mib, held)) return status;
    return 0;
}
