// The live system-call table and the fault-injection state behind it.
#include "platform/syscalls.h"

#include <array>

namespace carry::platform {
namespace {

struct Fault {
    int nth = 0;         // 0: not armed
    uint32_t error = 0;
    bool sticky = false;
    int seen = 0;        // calls counted since arming
};

struct FaultState {
    std::array<int, static_cast<int>(Call::Count_)> counts{};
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

FaultState& State() {
    static FaultState state;
    return state;
}

}  // namespace

SyscallTable& Syscalls() {
    static SyscallTable table = {
#define CARRY_TABLE_INIT(name, fail) &::name,
        CARRY_SYSCALLS(CARRY_TABLE_INIT)
#undef CARRY_TABLE_INIT
    };
    return table;
}

bool FaultFires(Call call) {
    FaultState& s = State();
    const int i = static_cast<int>(call);
    ++s.counts[i];
    if (s.hook != nullptr && call == s.hookCall && ++s.hookSeen == s.hookNth) {
        // Disarmed first: the hook may make calls of its own.
        void (*hook)(void*) = s.hook;
        s.hook = nullptr;
        hook(s.hookContext);
    }
    Fault& f = s.faults[i];
    if (f.nth == 0) return false;
    ++f.seen;
    if (f.seen == f.nth || (f.sticky && f.seen > f.nth)) {
        ::SetLastError(f.error);
        return true;
    }
    return false;
}

DWORD WriteLength(DWORD requested) {
    FaultState& s = State();
    if (s.shortNth == 0) return requested;
    ++s.shortSeen;
    if (s.shortSeen == s.shortNth) return requested < s.shortKeep ? requested : s.shortKeep;
    return requested;
}

void FailCall(Call call, int nth, uint32_t error, bool sticky) {
    Fault& f = State().faults[static_cast<int>(call)];
    f.nth = nth;
    f.error = error;
    f.sticky = sticky;
    f.seen = 0;
}

void ShortenWrite(int nth, uint32_t keep) {
    FaultState& s = State();
    s.shortNth = nth;
    s.shortSeen = 0;
    s.shortKeep = keep;
}

void BeforeCall(Call call, int nth, void (*hook)(void*), void* context) {
    FaultState& s = State();
    s.hookCall = call;
    s.hookNth = nth;
    s.hookSeen = 0;
    s.hook = hook;
    s.hookContext = context;
}

void ResetFaults() { State() = FaultState{}; }

int CallCount(Call call) { return State().counts[static_cast<int>(call)]; }

BOOL CloseHandleReal(HANDLE handle) {
    const bool faked = FaultFires(Call::CloseHandle);
    const DWORD fakedError = faked ? ::GetLastError() : 0;
    const BOOL closed = Syscalls().CloseHandle(handle);
    if (!faked) return closed;
    ::SetLastError(fakedError);
    return FALSE;
}

}  // namespace carry::platform
