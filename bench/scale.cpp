// A drain at scale, on a disk: FILES files of 1-4 KB moved by GetFirstFile + CopyFileExt
// (and CopyFileExt2) into a destination that already holds HELD other files, against a
// bare careful mover that makes one look-up of the final name per file (CarefulMove:
// the copy created under a temporary name in a small directory of its own, copied,
// dated, written out, renamed into place without replacing, the source deleted); names
// in lower case, as a Linux writer leaves them, and in upper case. Under Wine every
// look-up of a name that a directory lacks, or holds in another case, reads the whole
// directory, so the rate follows the look-ups a transfer makes per file. Then the
// directory reads per file of each transfer, counted at the system-call seam on a drain
// of COUNT_FILES files into a destination holding as many. With "ext2" last, the scale is
// measured for CopyFileExt2 as well.
//   bench_scale [DISK_DIR] [FILES] [HELD] [COUNT_FILES] [ext2]
#include <cstdio>
#include <functional>

#include "bench_support.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/call_trace.h"

using namespace bench;
namespace P = carry::platform;

namespace {

constexpr uint32_t kMinSize = 1024;
constexpr uint32_t kMaxSize = 4096;

// Directory reads counted over a drain.
// `dest`: the reads of the destination itself, the large directory.
struct Reads {
    std::string dest;
    std::vector<std::string> firstLog;  // the reads of the second transfer, one by one
    int files = 0;
    int listings = 0, opens = 0, queries = 0, others = 0, ofDest = 0;
    void Add(const P::DirectoryReadCounter& c) {
        listings += c.listings;
        opens += c.opens;
        queries += c.queries;
        others += c.others;
        for (const auto& [dir, n] : c.byDirectory)
            if (dir == dest) ofDest += n;
        if (files == 1) firstLog = c.log;
    }
    void Print(const char* what) const {
        const double n = files > 0 ? files : 1;
        std::printf("  %-32s %5.2f per file, %4.2f of the destination itself; listings %.2f, "
                    "opens and creates %.2f, attribute queries %.2f, deletes, renames and "
                    "directory creations %.2f\n",
                    what, (listings + opens + queries + others) / n, ofDest / n, listings / n,
                    opens / n, queries / n, others / n);
        for (const std::string& line : firstLog) std::printf("      %s\n", line.c_str());
    }
};

std::string UpperText(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct Setup {
    bool ext2 = false;
    bool second = false;
    bool stage = false;
};

// GetFirstFile + a move of each file; with `reads`, the directory reads that the transfers
// make are counted. Answers the number of files moved.
int DrainWithLibrary(const std::string& work, const std::string& in, const std::string& out,
                     const Setup& s, Reads* reads) {
    const int32_t key = 93;
    carrylib_InitFileLib(key, 100);
    const CarryString sIn = Str(in), sOut = Str(out), mask = Str("*.DAT");
    const CarryString second = Str(s.second ? Subdir(work, "arc") : "");
    const CarryString stage = Str(s.stage ? Subdir(work, "stage") : "");
    carrylib_SetCurrentDirectory(key, &sIn);
    carrylib_SetCurrentMask(key, &mask);
    carrylib_RescanSearchDirectory(key);
    auto transfer = s.ext2 ? carrylib_CopyFileExt2 : carrylib_CopyFileExt;
    int moved = 0;
    for (;;) {
        TFileInfoRec rec;
        carrylib_GetFirstFile(&rec, key);
        if (rec.NameLength == 0) break;
        bool ok = false;
        if (reads != nullptr) {
            P::DirectoryReadCounter counter;
            counter.keepLog = true;
            ok = transfer(key, &sIn, &sOut, &second, rec, &stage, 1, 0, 0) == 1;
            reads->Add(counter);
            ++reads->files;
        } else {
            ok = transfer(key, &sIn, &sOut, &second, rec, &stage, 1, 0, 0) == 1;
        }
        if (!ok) {
            CarryString err{};
            carrylib_GetCopyFileErr(&err, key);
            std::fprintf(stderr, "a transfer failed: %.*s\n", err.Length, err.Chars);
            break;
        }
        ++moved;
    }
    carrylib_CloseFileLib(key);
    return moved;
}

int DrainCarefully(const std::string& in, const std::string& out, Reads* reads) {
    const std::vector<P::DirEntry> entries = ListFiles(in + "*.DAT");
    std::vector<char> buffer(kBlock);
    const std::string temp = out + "~tmp\\";
    P::MakeDirectory(temp.substr(0, temp.size() - 1));
    int moved = 0;
    for (const auto& e : entries) {
        bool ok = false;
        if (reads != nullptr) {
            P::DirectoryReadCounter counter;
            counter.keepLog = true;
            ok = CarefulMove(in + e.name, temp, e.name, out + e.name, e.dosTime, buffer.data());
            reads->Add(counter);
            ++reads->files;
        } else {
            ok = CarefulMove(in + e.name, temp, e.name, out + e.name, e.dosTime, buffer.data());
        }
        if (!ok) break;
        ++moved;
    }
    return moved;
}

// One drain of `files` files into `out`, which holds `held` files of its own: answers the
// seconds it took, or a negative value when it did not move them all.
using Drain = std::function<int(const std::string& in, const std::string& out, Reads* reads)>;

double Once(const std::string& in, const std::string& out, int files, bool lowerCase,
            const Drain& drain, Reads* reads) {
    DeleteFilesIn(out, 'P');
    DeleteFilesIn(in);
    const double made = P::MonotonicSeconds();
    if (!MakeNumberedFiles(in, files, kMinSize, lowerCase, 'F', kMaxSize)) {
        std::fprintf(stderr, "cannot create the files in %s\n", in.c_str());
        return -1;
    }
    if (files >= 1000)
        std::fprintf(stderr, "created %d files in %.1f s\n", files, P::MonotonicSeconds() - made);
    const double t0 = P::MonotonicSeconds();
    const int moved = drain(in, out, reads);
    const double t = P::MonotonicSeconds() - t0;
    if (moved != files) {
        std::fprintf(stderr, "a drain moved %d of %d\n", moved, files);
        return -1;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    carry::AttachLibrary();  // what loading the DLL does
    const std::string base = argc > 1 ? argv[1] : "";
    const int files = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int held = argc > 3 ? std::atoi(argv[3]) : 20000;
    const int countFiles = argc > 4 ? std::atoi(argv[4]) : 200;
    const bool withExt2 = argc > 5 && std::string(argv[5]) == "ext2";

    struct Named {
        const char* name;
        Setup setup;
        bool careful;
    };
    const Named kinds[] = {
        {"careful mover", {}, true},
        {"GetFirstFile + CopyFileExt", {false, false, false}, false},
        {"GetFirstFile + CopyFileExt2", {true, false, false}, false},
    };
    auto drainOf = [](const std::string& work, const Named& k) -> Drain {
        if (k.careful)
            return [](const std::string& in, const std::string& out, Reads* r) {
                return DrainCarefully(in, out, r);
            };
        return [work, k](const std::string& in, const std::string& out, Reads* r) {
            return DrainWithLibrary(work, in, out, k.setup, r);
        };
    };

    // The directory reads first: a small drain, counted.
    {
        std::printf("directory reads per file at the system-call seam: a drain of %d files into "
                    "a destination holding %d\n", countFiles, countFiles);
        const Named counted[] = {
            kinds[0], kinds[1], kinds[2],
            {"CopyFileExt, second directory", {false, true, false}, false},
            {"CopyFileExt, staging", {false, false, true}, false},
            {"CopyFileExt2, second directory", {true, true, false}, false},
            {"CopyFileExt2, staging", {true, false, true}, false},
        };
        for (const bool lowerCase : {true, false}) {
            std::printf(" names in %s case\n", lowerCase ? "lower" : "upper");
            for (const Named& k : counted) {
                const std::string work = WorkDir(base, "carry-bench-scale-count");
                const std::string in = Subdir(work, "in"), out = Subdir(work, "out");
                if (!MakeNumberedFiles(out, countFiles, kMinSize, lowerCase, 'P', kMaxSize))
                    return 1;
                Reads reads;
                reads.dest = UpperText(out);
                if (Once(in, out, countFiles, lowerCase, drainOf(work, k), &reads) < 0) return 1;
                reads.Print(k.name);
                RemoveDirTree(work);
            }
        }
        std::fflush(stdout);
    }

    std::printf("drain of %d files of %u-%u bytes on a disk into a destination holding %d, one "
                "round of each side by side\n", files, kMinSize, kMaxSize, held);
    const std::string work = WorkDir(base, "carry-bench-scale");
    const std::string in = Subdir(work, "in"), out = Subdir(work, "out");
    const double made = P::MonotonicSeconds();
    if (!MakeNumberedFiles(out, held, kMinSize, false, 'P', kMaxSize)) {
        std::fprintf(stderr, "cannot fill %s\n", out.c_str());
        return 1;
    }
    std::fprintf(stderr, "filled the destination in %.1f s\n", P::MonotonicSeconds() - made);
    for (const bool lowerCase : {true, false}) {
        double careful = 0;
        std::printf(" names in %s case\n", lowerCase ? "lower" : "upper");
        for (const Named& k : kinds) {
            if (k.setup.ext2 && !withExt2) continue;
            const double t = Once(in, out, files, lowerCase, drainOf(work, k), nullptr);
            if (t < 0) return 1;
            if (k.careful) careful = t;
            std::printf("  %-34s %8.1f s  %6.0f files/s", k.name, t, files / t);
            if (!k.careful)
                std::printf("  rate / careful mover's = %.3f (goal >= 0.8)", careful / t);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    RemoveDirTree(work);
    return 0;
}
