// The C++ run-time on the DLL's own thread primitives (platform/dll/runtime_threads.cpp),
// linked as the DLL links them, without the thread library: exceptions thrown and caught
// on many threads at once, a function-local static that threads reach while it is still
// being built, and threads that end with the run-time's thread-local data in use. Exits
// 0 when every check holds, else the number of the first that failed.
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/dll/thread_start.h"
#include "platform/process.h"

namespace {

constexpr int kThreads = 8;
constexpr int kThrows = 2000;

std::atomic<int> caught{0};
std::atomic<int> built{0};
std::atomic<int> sawBuilt{0};

struct SlowToBuild {
    std::string text;
    SlowToBuild() : text("built") {
        carry::platform::SleepMs(50);  // the other threads arrive meanwhile and must wait
        ++built;
    }
};

void ThrowAndCatch(void*) {
    for (int i = 0; i < kThrows; ++i) {
        try {
            throw std::runtime_error("thrown " + std::to_string(i));
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()) == "thrown " + std::to_string(i)) ++caught;
        }
    }
}

void ReachTheStatic(void*) {
    static SlowToBuild once;
    if (once.text == "built") ++sawBuilt;
}

}  // namespace

int main() {
    if (!carry::platform::RunOnThreads(kThreads, ThrowAndCatch, nullptr)) return 1;
    if (caught != kThreads * kThrows) {
        std::printf("caught %d of %d exceptions\n", caught.load(), kThreads * kThrows);
        return 2;
    }
    if (!carry::platform::RunOnThreads(kThreads, ReachTheStatic, nullptr)) return 3;
    if (built != 1 || sawBuilt != kThreads) {
        std::printf("the static was built %d times, seen built by %d of %d threads\n",
                    built.load(), sawBuilt.load(), kThreads);
        return 4;
    }
    // The main thread too, after the others ended with their thread-local data freed.
    ThrowAndCatch(nullptr);
    if (caught != (kThreads + 1) * kThrows) return 5;
    return 0;
}
