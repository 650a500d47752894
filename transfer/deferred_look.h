// A move into a large destination leaves the look at its final name to the rename into
// place: under Wine a look at a name that a directory lacks reads the whole directory,
// and the rename without replacing reads it once more anyway. A name found taken there
// is decided as a taken name. When the transfer fails before its copy reached the
// rename, the look is made on the way out, so that the refusal of a taken name still
// answers before the failures that come after it.
#pragma once
#include <utility>

#include "transfer/transfer_args.h"

namespace carry {

// True when a transfer looks at DestDir's name before it copies: a copy, whose quick
// test spares the writing of a file delivered already; a staged transfer, whose move
// into place has no decision of its own for a taken name; and a transfer with a second
// copy, whose decisions follow the main one's (the name it is written under, ArcName).
inline bool LooksBeforeCopy(const TransferArgs& args) {
    return !args.DeleteSource || !args.TempDir.empty() || !args.SecondDir.empty();
}

// Runs `lateLook` when it goes, unless the main copy was placed (Placed) or there was no
// look to make.
template <typename LateLook>
class DeferredLook {
public:
    DeferredLook(bool deferred, LateLook lateLook)
        : lateLook_(std::move(lateLook)), pending_(deferred) {}
    DeferredLook(const DeferredLook&) = delete;
    DeferredLook& operator=(const DeferredLook&) = delete;
    ~DeferredLook() {
        if (!pending_) return;
        try {
            lateLook_();
        } catch (...) {
            // Out of memory on a way out that fails already: its own reason stands.
        }
    }
    // The rename into place has tested the name.
    void Placed() { pending_ = false; }

private:
    LateLook lateLook_;
    bool pending_;
};

}  // namespace carry
