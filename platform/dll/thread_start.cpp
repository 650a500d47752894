/*
 * Starts a batch of system threads that run one body on one shared context, then joins them and
 * folds a failed start or wait into one result.
 */
#include "platform/dll/thread_start.h"

#include <vector>

#include "platform/win.h"

namespace carry::platform {
namespace {

struct Job {
    void (*body)(void*);
    void* context;
};

DWORD WINAPI Run(void* job) {
    const Job* j = static_cast<const Job*>(job);
    j->body(j->context);
    return 0;
}

}  // namespace

bool RunOnThreads(int count, void (*body)(void*), void* context) {
    // The threads get a pointer to this one local, so the joins below must come before the return,
    // even after a failed start.
    Job job{body, context};
    std::vector<HANDLE> threads;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        HANDLE t = ::CreateThread(nullptr, 0, Run, &job, 0, nullptr);
        if (t == nullptr) {
            ok = false;
            break;
        }
        threads.push_back(t);
    }
    for (HANDLE t : threads) {
        if (::WaitForSingleObject(t, INFINITE) != WAIT_OBJECT_0) ok = false;
        ::CloseHandle(t);
    }
    return ok;
}

}  // namespace carry::platform
