// SlimLock on the system's SRWLOCK. The lock calls cannot fail, so they are made
// directly rather than through the fault-injection table (whose own state they guard).
#include "platform/lock.h"

#include "platform/win.h"

namespace carry::platform {
namespace {

static_assert(sizeof(void*) == sizeof(SRWLOCK) && alignof(void*) == alignof(SRWLOCK),
              "SlimLock holds an SRWLOCK in its one pointer");

PSRWLOCK Native(void*& state) { return reinterpret_cast<PSRWLOCK>(&state); }

}  // namespace

void SlimLock::LockShared() { ::AcquireSRWLockShared(Native(state_)); }
void SlimLock::UnlockShared() { ::ReleaseSRWLockShared(Native(state_)); }
void SlimLock::Lock() { ::AcquireSRWLockExclusive(Native(state_)); }
void SlimLock::Unlock() { ::ReleaseSRWLockExclusive(Native(state_)); }
bool SlimLock::TryLock() { return ::TryAcquireSRWLockExclusive(Native(state_)) != 0; }

}  // namespace carry::platform
