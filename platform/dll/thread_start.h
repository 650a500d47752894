// Starts threads without the thread library, for the check of the run-time's thread
// primitives (tests/runtime/), which must not link that library.
#pragma once

namespace carry::platform {

// Runs `body(context)` on `count` new threads at once and waits until every one has
// ended; false when a thread could not be started or waited for.
bool RunOnThreads(int count, void (*body)(void*), void* context);

}  // namespace carry::platform
