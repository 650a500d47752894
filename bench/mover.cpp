// A bare mover that the library and carry are measured against on a share: THREADS threads
// take the files of one listing in turn, each file whole by one thread, and move it with the
// calls a move that survives a power cut makes at the least: open the source, create the
// copy under a temporary name in a folder of the mover's own inside the target directory,
// write, set the date, flush, close, rename it into place without replacing, delete the
// source.
//   bench_mover SOURCE_DIR TARGET_DIR [THREADS]   (THREADS 1 to 64, default 1)
// Prints the files moved, the seconds and the files per second; exit code 1 when a file
// could not be moved. The time counts from before the listing to the last delete.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/listing.h"
#include "platform/process.h"

using namespace bench;
namespace P = carry::platform;

namespace {

std::string AsDirectory(std::string dir) {
    if (!dir.empty() && dir.back() != '\\') dir.push_back('\\');
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_mover SOURCE_DIR TARGET_DIR [THREADS]\n");
        return 2;
    }
    const std::string in = AsDirectory(argv[1]), out = AsDirectory(argv[2]);
    const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
    if (threads < 1 || threads > 64) {
        std::fprintf(stderr, "bench_mover: THREADS is 1 to 64\n");
        return 2;
    }
    const double start = P::MonotonicSeconds();
    const std::vector<P::DirEntry> entries = ListFiles(in + "*");
    const std::string temp = out + "~tmp\\";
    P::MakeDirectory(temp.substr(0, temp.size() - 1));
    std::atomic<size_t> next{0};
    std::atomic<int> moved{0}, failed{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&] {
            std::vector<char> buffer(kBlock);
            for (size_t i; (i = next.fetch_add(1)) < entries.size();) {
                const P::DirEntry& e = entries[i];
                if (CarefulMove(in + e.name, temp, e.name, out + e.name, e.dosTime,
                                buffer.data())) {
                    ++moved;
                } else {
                    std::fprintf(stderr, "bench_mover: could not move %s\n", e.name.c_str());
                    ++failed;
                }
            }
        });
    for (auto& th : running) th.join();
    const double seconds = P::MonotonicSeconds() - start;
    std::printf("bare mover, %d thread%s: %d files in %.3f s, %.0f files/s\n", threads,
                threads == 1 ? "" : "s", moved.load(), seconds, moved.load() / seconds);
    return failed.load() == 0 ? 0 : 1;
}
