#include "frame/registry.h"

#include <algorithm>

namespace carry {
namespace {
InstanceRegistry* g_registry = nullptr;
}

InstanceRegistry::~InstanceRegistry() {
    for (auto& instance : instances_) instance.reset();
}

TFileInstance& InstanceRegistry::Add(int32_t key, uint32_t batchLimit) {
    auto instance = std::make_unique<TFileInstance>();
    instance->Key = key;
    instance->BatchLimit = static_cast<uint16_t>(batchLimit & 0xFFFFu);
    instances_.push_back(std::move(instance));
    return *instances_.back();
}

void InstanceRegistry::Remove(int32_t key) {
    auto it = std::find_if(instances_.begin(), instances_.end(),
                           [key](const auto& i) { return i->Key == key; });
    if (it != instances_.end()) instances_.erase(it);
}

TFileInstance* InstanceRegistry::Find(int32_t key) const {
    for (const auto& i : instances_)
        if (i->Key == key) return i.get();
    return nullptr;
}

void AttachLibrary() {
    if (g_registry == nullptr) g_registry = new InstanceRegistry;
}

void DetachLibrary() {
    delete g_registry;
    g_registry = nullptr;
}

TFileInstance* FindInstance(int32_t key) {
    return g_registry != nullptr ? g_registry->Find(key) : nullptr;
}

bool InitFileLib(int32_t key, uint32_t batchLimit) {
    if (g_registry == nullptr) return false;
    g_registry->Add(key, batchLimit);
    return true;
}

void CloseFileLib(int32_t key) {
    if (g_registry != nullptr) g_registry->Remove(key);
}

}  // namespace carry
