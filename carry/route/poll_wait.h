// When a route polls next: as soon as its incoming directory changes, when a file listed
// there is due to settle, or at the poll interval, whichever comes first. The interval
// stays as the fallback for what no notice tells (a notice lost or overflowed, a path
// that gives none, an outage, a held file let go).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/directory_changes.h"

namespace carryhost {

class PollWait {
public:
    // Watches `incoming` (ANSI, with its trailing backslash) from now on.
    PollWait(std::string incoming, uint32_t intervalMs);

    // Waits until the next poll is due. `settleIn`: seconds until a listed file settles
    // (nothing: none is waiting to). `finishing` is asked every 0.1 s; true ends the wait.
    // A directory whose notice fails or cannot be had is watched again after the next poll.
    void Wait(std::optional<double> settleIn, const std::function<bool()>& finishing);

    // True while the directory's changes wake the route.
    bool Watching() const { return changes_ && changes_->Watching(); }

private:
    std::string incoming_;
    uint32_t intervalMs_;
    std::unique_ptr<carry::host::DirectoryChanges> changes_;
    std::optional<double> lastReturn_;  // monotonic seconds the last wait ended: a poll began
};

}  // namespace carryhost
