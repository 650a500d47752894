// Load and unload handling of the DLL: the registry lives from process attach to detach.
#include "frame/registry.h"

namespace {
constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;
}  // namespace

extern "C" __attribute__((stdcall)) int DllMain(void*, unsigned long reason, void*) {
    try {
        if (reason == kProcessAttach) carry::AttachLibrary();
        if (reason == kProcessDetach) carry::DetachLibrary();
    } catch (...) {
        return 0;  // no memory for the registry: the load fails rather than half-works
    }
    return 1;  // thread notifications need nothing
}
