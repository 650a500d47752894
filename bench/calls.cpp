// The export frame's own cost per call (copy the strings, find the instance, forward),
// measured on exports that make no system call: GetCopyFileErr and SetCurrentMask on an
// instance found first, on one found behind 64 others, on an unknown key, and with eight
// threads calling at once, each on an instance of its own.
//   bench_calls [CALLS]   (CALLS per round and thread, default 1,000,000)
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "frame/exports.h"
#include "frame/registry.h"
#include "platform/process.h"

using namespace bench;
using carry::platform::MonotonicSeconds;

namespace {

constexpr int kRounds = 7;
constexpr int kThreads = 8;
constexpr int32_t kAhead = 64;

// Nanoseconds per call of `body`, made `calls` times on each of `threads` threads at
// once; `body` gets the thread's index.
template <typename F>
double NsPerCall(int calls, int threads, F body) {
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        const double start = MonotonicSeconds();
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&, t] {
                for (int i = 0; i < calls; ++i) body(t);
            });
        for (auto& th : running) th.join();
        rounds.push_back((MonotonicSeconds() - start) * 1e9 / calls);
    }
    return Median(rounds);
}

}  // namespace

int main(int argc, char** argv) {
    carry::AttachLibrary();  // what loading the DLL does
    const int calls = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // Keys 1000 on: found first and the 64 ahead of 2000; 3000 on: one per thread.
    for (int32_t k = 0; k < kAhead; ++k) carrylib_InitFileLib(1000 + k, 10);
    carrylib_InitFileLib(2000, 10);
    for (int t = 0; t < kThreads; ++t) carrylib_InitFileLib(3000 + t, 10);

    std::printf("export frame, ns per call, median of %d rounds of %d calls per thread\n",
                kRounds, calls);
    struct Row {
        const char* what;
        int threads;
        void (*body)(int);
    };
    static const CarryString sMask = Str("*.DAT,*.TXT");
    const Row rows[] = {
        {"GetCopyFileErr, found first", 1,
         [](int) { CarryString e; carrylib_GetCopyFileErr(&e, 1000); }},
        {"GetCopyFileErr, behind 64", 1,
         [](int) { CarryString e; carrylib_GetCopyFileErr(&e, 2000); }},
        {"GetCopyFileErr, unknown key", 1,
         [](int) { CarryString e; carrylib_GetCopyFileErr(&e, -1); }},
        {"SetCurrentMask (two masks)", 1, [](int) { carrylib_SetCurrentMask(1000, &sMask); }},
        {"GetCopyFileErr, 8 threads", kThreads,
         [](int t) { CarryString e; carrylib_GetCopyFileErr(&e, 3000 + t); }},
        {"SetCurrentMask, 8 threads", kThreads,
         [](int t) { carrylib_SetCurrentMask(3000 + t, &sMask); }},
    };
    for (const Row& row : rows)
        std::printf("  %-32s %8.1f ns\n", row.what, NsPerCall(calls, row.threads, row.body));
    carry::DetachLibrary();
    return 0;
}
