// Watches the renames of copies into place (a rename whose new name lies outside the
// library's temporary folders) while it lives: counts those made, and those that asked
// to replace a file, and runs a hook once, just before the first.
#pragma once
#include <atomic>
#include <string>

#include "platform/call_trace.h"
#include "transfer/temp_names.h"

namespace carry::test {

class PlacementWatch {
public:
    explicit PlacementWatch(void (*hook)(void*) = nullptr, void* context = nullptr)
        : hook_(hook), context_(context) {
        platform::ObserveFileCalls(Observe, this);
    }
    ~PlacementWatch() { platform::ObserveFileCalls(nullptr, nullptr); }
    PlacementWatch(const PlacementWatch&) = delete;
    PlacementWatch& operator=(const PlacementWatch&) = delete;
    int placed() const { return placed_; }
    int replacing() const { return replacing_; }

private:
    // Another thread that the hook starts is watched too.
    static void Observe(const platform::ObservedCall& call, void* self) {
        auto* watch = static_cast<PlacementWatch*>(self);
        if (call.op != platform::FileOp::Rename || call.newPath == nullptr ||
            std::string(call.newPath).find(TempFolder) != std::string::npos)
            return;
        if (call.replace) ++watch->replacing_;
        if (!call.done) {
            if (watch->hook_ != nullptr && !watch->fired_.exchange(true))
                watch->hook_(watch->context_);
        } else if (call.ok) {
            ++watch->placed_;
        }
    }
    void (*hook_)(void*);
    void* context_;
    std::atomic<bool> fired_{false};
    std::atomic<int> placed_{0};
    std::atomic<int> replacing_{0};
};

}  // namespace carry::test
