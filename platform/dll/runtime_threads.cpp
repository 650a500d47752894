// The few thread primitives that the C++ run-time's own code calls (exception objects,
// thread-local data of the unwinder, guarded static initialisation), made of the system's
// slim reader/writer locks, condition variables and TLS slots. Linked into the DLL in
// place of the thread library, whose thread creation, suspension and scheduling the DLL
// never uses (and whose imports of those calls are what security reviews flag).
//
// The types and initial values are those of the compiler's thread model: a mutex or a
// condition is one pointer-sized slot that holds -1, -2 or -3 until first use (the static
// initialisers) or the object that the first use made; a once flag is a long that starts
// at 0; a key is a TLS index. The system is called directly, not through the library's
// call table: the faults that tests arm are meant for the library's own calls.
#include <cstdint>
#include <new>

#include "platform/win.h"

// The C run-time's own list of TLS destructors, run when a thread or the process ends.
extern "C" int ___w64_mingwthr_add_key_dtor(DWORD key, void (*dtor)(void*));
extern "C" int ___w64_mingwthr_remove_key_dtor(DWORD key);

namespace {

constexpr int kNoMemory = 12;      // ENOMEM
constexpr int kAgain = 11;         // EAGAIN
constexpr int kInvalid = 22;       // EINVAL
constexpr intptr_t kLastInitializer = -3;

// Every mutex is recursive: a superset of what the run-time asks of a plain one.
struct Mutex {
    SRWLOCK lock = SRWLOCK_INIT;
    volatile DWORD owner = 0;  // the thread that holds it, 0 when free
    unsigned depth = 0;        // locks taken by the owner
};

struct Condition {
    CONDITION_VARIABLE variable = CONDITION_VARIABLE_INIT;
};

template <typename T>
T* Make() {
    void* memory = ::HeapAlloc(::GetProcessHeap(), 0, sizeof(T));
    return memory != nullptr ? new (memory) T : nullptr;
}

template <typename T>
void Release(T* object) {
    object->~T();
    ::HeapFree(::GetProcessHeap(), 0, object);
}

// A slot that holds a static initialiser, or zero, has no object yet.
bool IsInitializer(intptr_t value) { return value <= 0 && value >= kLastInitializer; }

// The object behind `slot`, made on first use; null when memory runs out. Two threads
// that make it at once keep the first one stored.
template <typename T>
T* Resolve(intptr_t* slot) {
    const intptr_t value = *reinterpret_cast<volatile intptr_t*>(slot);
    if (!IsInitializer(value)) return reinterpret_cast<T*>(value);
    T* made = Make<T>();
    if (made == nullptr) return nullptr;
    void* seen = ::InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(slot),
                                                     made, reinterpret_cast<void*>(value));
    if (seen == reinterpret_cast<void*>(value)) return made;
    Release(made);
    return static_cast<T*>(seen);
}

template <typename T>
int Init(intptr_t* slot) {
    T* made = Make<T>();
    if (made == nullptr) return kNoMemory;
    *slot = reinterpret_cast<intptr_t>(made);
    return 0;
}

template <typename T>
int Destroy(intptr_t* slot) {
    if (!IsInitializer(*slot)) Release(reinterpret_cast<T*>(*slot));
    *slot = -1;
    return 0;
}

// Takes the mutex behind `slot` for this thread, again if it holds it already; `wait`
// says whether to wait for another owner or to answer EBUSY at once.
int TakeMutex(intptr_t* slot, bool wait) {
    Mutex* m = Resolve<Mutex>(slot);
    if (m == nullptr) return kNoMemory;
    const DWORD self = ::GetCurrentThreadId();
    if (m->owner == self) {
        ++m->depth;
        return 0;
    }
    if (wait) {
        ::AcquireSRWLockExclusive(&m->lock);
    } else if (!::TryAcquireSRWLockExclusive(&m->lock)) {
        return 16;  // EBUSY
    }
    m->owner = self;
    m->depth = 1;
    return 0;
}

}  // namespace

extern "C" {

int pthread_mutex_init(intptr_t* mutex, const unsigned*) { return Init<Mutex>(mutex); }
int pthread_mutex_destroy(intptr_t* mutex) { return Destroy<Mutex>(mutex); }

int pthread_mutex_lock(intptr_t* slot) { return TakeMutex(slot, true); }
int pthread_mutex_trylock(intptr_t* slot) { return TakeMutex(slot, false); }

int pthread_mutex_unlock(intptr_t* slot) {
    Mutex* m = Resolve<Mutex>(slot);
    if (m == nullptr || m->owner != ::GetCurrentThreadId()) return 1;  // EPERM
    if (--m->depth == 0) {
        m->owner = 0;
        ::ReleaseSRWLockExclusive(&m->lock);
    }
    return 0;
}

int pthread_cond_init(intptr_t* cond, const void*) { return Init<Condition>(cond); }
int pthread_cond_destroy(intptr_t* cond) { return Destroy<Condition>(cond); }

int pthread_cond_wait(intptr_t* cond, intptr_t* mutex) {
    Condition* c = Resolve<Condition>(cond);
    Mutex* m = Resolve<Mutex>(mutex);
    if (c == nullptr || m == nullptr) return kNoMemory;
    if (m->owner != ::GetCurrentThreadId()) return 1;  // EPERM
    // The wait lets the lock go whole, however deep the owner holds it.
    const unsigned depth = m->depth;
    m->owner = 0;
    m->depth = 0;
    ::SleepConditionVariableSRW(&c->variable, &m->lock, INFINITE, 0);
    m->owner = ::GetCurrentThreadId();
    m->depth = depth;
    return 0;
}

int pthread_cond_signal(intptr_t* cond) {
    Condition* c = Resolve<Condition>(cond);
    if (c == nullptr) return kNoMemory;
    ::WakeConditionVariable(&c->variable);
    return 0;
}

int pthread_cond_broadcast(intptr_t* cond) {
    Condition* c = Resolve<Condition>(cond);
    if (c == nullptr) return kNoMemory;
    ::WakeAllConditionVariable(&c->variable);
    return 0;
}

// 0: not run, 1: running, 2: done. A thread that finds it running waits until it is done.
int pthread_once(long* once, void (*init)(void)) {
    volatile long* state = once;
    if (*state == 2) return 0;
    if (::InterlockedCompareExchange(state, 1, 0) == 0) {
        init();
        ::InterlockedExchange(state, 2);
        return 0;
    }
    while (*state != 2) ::Sleep(0);
    return 0;
}

int pthread_key_create(unsigned* key, void (*destructor)(void*)) {
    const DWORD index = ::TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) return kAgain;
    if (destructor != nullptr && ___w64_mingwthr_add_key_dtor(index, destructor) != 0) {
        ::TlsFree(index);
        return kNoMemory;
    }
    *key = index;
    return 0;
}

int pthread_key_delete(unsigned key) {
    ___w64_mingwthr_remove_key_dtor(key);
    return ::TlsFree(key) ? 0 : kInvalid;
}

// The thread's last error survives: the run-time asks in the middle of a call whose
// error a host may read afterwards.
void* pthread_getspecific(unsigned key) {
    const DWORD error = ::GetLastError();
    void* value = ::TlsGetValue(key);
    ::SetLastError(error);
    return value;
}

int pthread_setspecific(unsigned key, const void* value) {
    return ::TlsSetValue(key, const_cast<void*>(value)) ? 0 : kInvalid;
}

}  // extern "C"
