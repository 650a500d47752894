#include "frame/registry.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace carry {

// An instance as the registry keeps it. The registry's list holds one reference, and a
// lookup one more from the moment it finds the slot until its InstanceRef goes; the last
// reference to go releases the slot. `calls` is held by the call in hand on the
// instance, so calls on one instance take turns and a close waits for the call in hand.
struct InstanceSlot {
    TFileInstance instance;
    platform::SlimLock calls;
    int refs = 1;    // atomic
    int closed = 0;  // atomic; set once the slot is out of the list
};

namespace {

// Written only at process attach and detach, when no export runs.
InstanceRegistry* g_registry = nullptr;

void AddRef(InstanceSlot* slot) { __atomic_add_fetch(&slot->refs, 1, __ATOMIC_RELAXED); }

void DropRef(InstanceSlot* slot) {
    if (__atomic_sub_fetch(&slot->refs, 1, __ATOMIC_ACQ_REL) == 0) delete slot;
}

}  // namespace

InstanceRef& InstanceRef::operator=(InstanceRef&& other) noexcept {
    if (this != &other) {
        Release();
        slot_ = std::exchange(other.slot_, nullptr);
    }
    return *this;
}

TFileInstance& InstanceRef::operator*() const { return slot_->instance; }

void InstanceRef::Release() {
    if (slot_ == nullptr) return;
    slot_->calls.Unlock();
    DropRef(std::exchange(slot_, nullptr));
}

InstanceRegistry::~InstanceRegistry() {
    // Unload runs with no export in progress, unless the process is ending and the
    // system stopped a thread inside one: whatever that thread held is left as it is.
    if (!lock_.TryLock()) return;
    for (InstanceSlot* slot : slots_) {
        if (!slot->calls.TryLock()) continue;
        const bool unused = __atomic_load_n(&slot->refs, __ATOMIC_ACQUIRE) == 1;
        slot->calls.Unlock();
        if (unused) delete slot;
    }
    slots_.clear();
    lock_.Unlock();
}

void InstanceRegistry::Add(int32_t key, uint32_t batchLimit) {
    auto slot = std::make_unique<InstanceSlot>();
    slot->instance.Key = key;
    slot->instance.BatchLimit = static_cast<uint16_t>(batchLimit & 0xFFFFu);
    platform::ExclusiveHold hold(lock_);
    slots_.push_back(slot.get());
    slot.release();
}

void InstanceRegistry::Remove(int32_t key) {
    InstanceSlot* slot = nullptr;
    {
        platform::ExclusiveHold hold(lock_);
        auto it = std::find_if(slots_.begin(), slots_.end(),
                               [key](const InstanceSlot* s) { return s->instance.Key == key; });
        if (it == slots_.end()) return;
        slot = *it;
        slots_.erase(it);
    }
    // Lookups that found the slot before it left the list and wait for it now see it
    // closed and go on to a later instance with the key; the call in hand returns first.
    __atomic_store_n(&slot->closed, 1, __ATOMIC_RELEASE);
    slot->calls.Lock();
    slot->calls.Unlock();
    DropRef(slot);
}

InstanceRef InstanceRegistry::Find(int32_t key) {
    for (;;) {
        InstanceSlot* slot = nullptr;
        {
            platform::SharedHold hold(lock_);
            for (InstanceSlot* s : slots_) {
                if (s->instance.Key == key) {
                    slot = s;
                    break;
                }
            }
            if (slot == nullptr) return {};
            AddRef(slot);
        }
        // Waited for without the list held, so a long call on this instance holds up
        // no other instance's registration, close or lookup.
        slot->calls.Lock();
        if (__atomic_load_n(&slot->closed, __ATOMIC_ACQUIRE) == 0) return InstanceRef(slot);
        // Closed meanwhile: the key may now lead to a later instance.
        slot->calls.Unlock();
        DropRef(slot);
    }
}

void AttachLibrary() {
    if (__atomic_load_n(&g_registry, __ATOMIC_ACQUIRE) == nullptr)
        __atomic_store_n(&g_registry, new InstanceRegistry, __ATOMIC_RELEASE);
}

void DetachLibrary() { delete __atomic_exchange_n(&g_registry, nullptr, __ATOMIC_ACQ_REL); }

InstanceRef FindInstance(int32_t key) {
    InstanceRegistry* registry = __atomic_load_n(&g_registry, __ATOMIC_ACQUIRE);
    return registry != nullptr ? registry->Find(key) : InstanceRef{};
}

bool InitFileLib(int32_t key, uint32_t batchLimit) {
    InstanceRegistry* registry = __atomic_load_n(&g_registry, __ATOMIC_ACQUIRE);
    if (registry == nullptr) return false;
    registry->Add(key, batchLimit);
    return true;
}

void CloseFileLib(int32_t key) {
    InstanceRegistry* registry = __atomic_load_n(&g_registry, __ATOMIC_ACQUIRE);
    if (registry != nullptr) registry->Remove(key);
}

}  // namespace carry
