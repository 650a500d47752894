// The process-wide list of instances, in order of registration. Safe to use from any
// number of threads at once; each instance serves one call at a time.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/instance.h"
#include "frame/instance_ref.h"
#include "platform/lock.h"

namespace carry {

class InstanceRegistry {
public:
    InstanceRegistry() = default;
    InstanceRegistry(const InstanceRegistry&) = delete;
    InstanceRegistry& operator=(const InstanceRegistry&) = delete;
    // Releases every instance still registered, in registry order. One that a call still
    // holds (its thread ended inside the library as the process exits) is left to the
    // system, as is everything when such a thread held the list itself.
    ~InstanceRegistry();

    // Appends a new instance; keys need not be unique.
    void Add(int32_t key, uint32_t batchLimit);
    // Takes the first instance with `key` out of the list and releases it once the call
    // in hand on it, if any, has returned; nothing happens when there is none.
    void Remove(int32_t key);
    // The first instance with `key`, held for the caller (waiting while another thread's
    // call holds it), or an empty reference.
    InstanceRef Find(int32_t key);

private:
    std::vector<InstanceSlot*> slots_;  // one reference each
    platform::SlimLock lock_;           // guards slots_; held only to read or change it
};

// Creates the registry (process attach) and releases it with every instance in it
// (process detach). Exports find no instance while no registry exists. No export may
// run during either.
void AttachLibrary();
void DetachLibrary();

// The first registered instance with `key`, held until the reference goes, or empty.
InstanceRef FindInstance(int32_t key);
// Registers a new instance; false only when the library is not attached.
bool InitFileLib(int32_t key, uint32_t batchLimit);
void CloseFileLib(int32_t key);

}  // namespace carry
