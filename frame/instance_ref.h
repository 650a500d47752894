// What a lookup hands out: one instance, held for one call.
#pragma once

#include "frame/instance.h"

namespace carry {

struct InstanceSlot;  // an instance with its lock and references (frame/registry.cpp)

// Holds its instance alone while it lives: a call on the same instance from another
// thread waits for it, and a CloseFileLib of it waits before it releases the instance.
// Empty when the lookup found no instance. Move-only.
class InstanceRef {
public:
    InstanceRef() = default;
    explicit InstanceRef(InstanceSlot* slot) : slot_(slot) {}
    InstanceRef(InstanceRef&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
    InstanceRef& operator=(InstanceRef&& other) noexcept;
    InstanceRef(const InstanceRef&) = delete;
    InstanceRef& operator=(const InstanceRef&) = delete;
    ~InstanceRef() { Release(); }

    explicit operator bool() const { return slot_ != nullptr; }
    TFileInstance& operator*() const;
    TFileInstance* operator->() const { return &**this; }

private:
    void Release();
    InstanceSlot* slot_ = nullptr;
};

}  // namespace carry
