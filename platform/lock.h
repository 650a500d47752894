// The system's slim reader/writer lock, and guards that hold it for a scope. It needs no
// handle and no thread library: the lock is one pointer-sized word, zero when free.
#pragma once

namespace carry::platform {

// Free when constructed, so a namespace-scope lock is ready before any constructor runs.
// Not recursive: a thread that holds it must not take it again. Nothing to release.
class SlimLock {
public:
    constexpr SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    // Waits until no thread holds the lock exclusively, then holds it with other readers.
    void LockShared();
    void UnlockShared();
    // Waits until no thread holds the lock, then holds it alone.
    void Lock();
    void Unlock();
    // Holds the lock alone when no thread holds it; never waits.
    bool TryLock();

private:
    void* state_ = nullptr;  // the system's lock word
};

// Holds `lock` shared from construction to destruction.
class SharedHold {
public:
    explicit SharedHold(SlimLock& lock) : lock_(lock) { lock_.LockShared(); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;
    ~SharedHold() { lock_.UnlockShared(); }

private:
    SlimLock& lock_;
};

// Holds `lock` alone from construction to destruction.
class ExclusiveHold {
public:
    explicit ExclusiveHold(SlimLock& lock) : lock_(lock) { lock_.Lock(); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    ~ExclusiveHold() { lock_.Unlock(); }

private:
    SlimLock& lock_;
};

}  // namespace carry::platform
