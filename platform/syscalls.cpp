// The live system-call table and the fault-injection state behind it.
#include "platform/syscalls.h"

#include <array>
#include <utility>

#include "platform/lock.h"

namespace carry::platform {
namespace {

struct Fault {
    int nth = 0;         // 0: not armed
    uint32_t error = 0;
    bool sticky = false;
    int seen = 0;        // calls counted since arming
};

// What a test armed; read and written only under g_faultLock.
struct Armed {
    std::array<Fault, static_cast<int>(Call::Count_)> faults{};
    int shortNth = 0;
    int shortSeen = 0;
    uint32_t shortKeep = 0;
    Call hookCall = Call::Count_;
    int hookNth = 0;
    int hookSeen = 0;
    void (*hook)(void*) = nullptr;
    void* hookContext = nullptr;
};

// The seam is used from any number of threads at once. Counters are atomic; what a test
// armed sits behind the lock, which a call takes only while something is armed, so an
// unarmed process pays one atomic increment per system call.
constinit SlimLock g_faultLock;
constinit int g_counts[static_cast<int>(Call::Count_)] = {};
constinit int g_anyArmed = 0;  // nonzero from an arming to the next reset
constinit Armed g_armed;
constinit int64_t g_clockShift = 0;  // read and written atomically

bool AnyArmed() { return __atomic_load_n(&g_anyArmed, __ATOMIC_ACQUIRE) != 0; }

// Arms under the lock; the flag is raised once the settings are in place.
template <typename F>
void Arm(F&& set) {
    ExclusiveHold hold(g_faultLock);
    set(g_armed);
    __atomic_store_n(&g_anyArmed, 1, __ATOMIC_RELEASE);
}

}  // namespace

const SyscallTable& Syscalls() {
    static const SyscallTable table = {
#define CARRY_TABLE_INIT(name, fail) &::name,
        CARRY_SYSCALLS(CARRY_TABLE_INIT)
#undef CARRY_TABLE_INIT
    };
    return table;
}

bool FaultFires(Call call) {
    const int i = static_cast<int>(call);
    __atomic_fetch_add(&g_counts[i], 1, __ATOMIC_RELAXED);
    if (!AnyArmed()) return false;
    void (*hook)(void*) = nullptr;
    void* hookContext = nullptr;
    {
        ExclusiveHold hold(g_faultLock);
        Armed& s = g_armed;
        if (s.hook != nullptr && call == s.hookCall && ++s.hookSeen == s.hookNth) {
            // Disarmed first: the hook may make calls of its own.
            hook = std::exchange(s.hook, nullptr);
            hookContext = s.hookContext;
        }
    }
    // Outside the lock, which the hook's own calls take.
    if (hook != nullptr) hook(hookContext);
    uint32_t error = 0;
    {
        ExclusiveHold hold(g_faultLock);
        Fault& f = g_armed.faults[i];
        if (f.nth == 0) return false;
        ++f.seen;
        if (f.seen != f.nth && !(f.sticky && f.seen > f.nth)) return false;
        error = f.error;
    }
    ::SetLastError(error);
    return true;
}

DWORD WriteLength(DWORD requested) {
    if (!AnyArmed()) return requested;
    ExclusiveHold hold(g_faultLock);
    Armed& s = g_armed;
    if (s.shortNth == 0) return requested;
    ++s.shortSeen;
    if (s.shortSeen == s.shortNth) return requested < s.shortKeep ? requested : s.shortKeep;
    return requested;
}

void FailCall(Call call, int nth, uint32_t error, bool sticky) {
    Arm([&](Armed& s) {
        Fault& f = s.faults[static_cast<int>(call)];
        f.nth = nth;
        f.error = error;
        f.sticky = sticky;
        f.seen = 0;
    });
}

void ShortenWrite(int nth, uint32_t keep) {
    Arm([&](Armed& s) {
        s.shortNth = nth;
        s.shortSeen = 0;
        s.shortKeep = keep;
    });
}

void BeforeCall(Call call, int nth, void (*hook)(void*), void* context) {
    Arm([&](Armed& s) {
        s.hookCall = call;
        s.hookNth = nth;
        s.hookSeen = 0;
        s.hook = hook;
        s.hookContext = context;
    });
}

void ShiftClock(int64_t ticks) { __atomic_store_n(&g_clockShift, ticks, __ATOMIC_RELAXED); }

int64_t ClockShift() { return __atomic_load_n(&g_clockShift, __ATOMIC_RELAXED); }

void ResetFaults() {
    ExclusiveHold hold(g_faultLock);
    __atomic_store_n(&g_clockShift, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&g_anyArmed, 0, __ATOMIC_RELEASE);
    g_armed = Armed{};
    for (int& count : g_counts) __atomic_store_n(&count, 0, __ATOMIC_RELAXED);
}

int CallCount(Call call) {
    return __atomic_load_n(&g_counts[static_cast<int>(call)], __ATOMIC_RELAXED);
}

BOOL CloseHandleReal(HANDLE handle) {
    const bool faked = FaultFires(Call::CloseHandle);
    const DWORD fakedError = faked ? ::GetLastError() : 0;
    const BOOL closed = CallsObserved()
                            ? ObservedCallOf<Call::CloseHandle>(Syscalls().CloseHandle, handle)
                            : Syscalls().CloseHandle(handle);
    if (!faked) return closed;
    ::SetLastError(fakedError);
    return FALSE;
}

}  // namespace carry::platform
