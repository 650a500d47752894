// The process-wide list of instances, in order of registration.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/instance.h"

namespace carry {

class InstanceRegistry {
public:
    InstanceRegistry() = default;
    InstanceRegistry(const InstanceRegistry&) = delete;
    InstanceRegistry& operator=(const InstanceRegistry&) = delete;
    // Releases every instance still registered, in registry order.
    ~InstanceRegistry();

    // Appends a new instance; keys need not be unique.
    TFileInstance& Add(int32_t key, uint32_t batchLimit);
    // Releases the first instance with `key`; nothing happens when there is none.
    void Remove(int32_t key);
    // The first instance with `key`, or null.
    TFileInstance* Find(int32_t key) const;

private:
    std::vector<std::unique_ptr<TFileInstance>> instances_;
};

// Creates the registry (process attach) and releases it with every instance in it
// (process detach). Exports find no instance while no registry exists.
void AttachLibrary();
void DetachLibrary();

// The first registered instance with `key`, or null.
TFileInstance* FindInstance(int32_t key);
// Registers a new instance; false only when the library is not attached.
bool InitFileLib(int32_t key, uint32_t batchLimit);
void CloseFileLib(int32_t key);

}  // namespace carry
