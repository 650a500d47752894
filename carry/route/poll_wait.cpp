#include "carry/route/poll_wait.h"

#include <algorithm>
#include <chrono>

#include "platform/host/clock.h"

namespace carryhost {
namespace {

constexpr double kStopCheckSeconds = 0.1;  // how often a wait looks for the finish request
// A change wakes the route no sooner than this after its last poll, so that a burst of
// notices (a writer's many writes, the route's own deliveries) makes one poll, not many;
// nor sooner than the last poll took, so that a directory of many files written to all
// the time keeps the route busy half the time at most.
constexpr double kChangeGapSeconds = 0.05;
// A file is looked at this long after it is due to settle, so that it has by then.
constexpr double kSettleMarginSeconds = 0.01;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t Milliseconds(double seconds) {
    return static_cast<uint32_t>(std::max(seconds, 0.0) * 1000.0 + 0.5);
}

}  // namespace

PollWait::PollWait(std::string incoming, uint32_t intervalMs)
    : incoming_(std::move(incoming)), intervalMs_(intervalMs),
      changes_(std::make_unique<carry::host::DirectoryChanges>(incoming_)) {}

void PollWait::Wait(std::optional<double> settleIn, const std::function<bool()>& finishing) {
    if (!Watching()) changes_ = std::make_unique<carry::host::DirectoryChanges>(incoming_);
    const double start = Now();
    const double gap = std::max(kChangeGapSeconds, lastReturn_ ? start - *lastReturn_ : 0.0);
    double due = intervalMs_ / 1000.0;
    if (settleIn) due = std::min(due, *settleIn + kSettleMarginSeconds);
    bool changed = false;
    while (!finishing()) {
        const double elapsed = Now() - start;
        if (elapsed >= due || (changed && elapsed >= gap)) break;
        double step = std::min(due - elapsed, kStopCheckSeconds);
        if (changed) step = std::min(step, gap - elapsed);
        if (changed || !Watching()) {
            carry::host::Pause(std::max<uint32_t>(Milliseconds(step), 1));
            continue;
        }
        switch (changes_->Wait(Milliseconds(step))) {
            case carry::host::DirectoryChanges::Outcome::Changed: changed = true; break;
            case carry::host::DirectoryChanges::Outcome::Quiet: break;
            case carry::host::DirectoryChanges::Outcome::Lost: break;  // polls at the interval
        }
    }
    lastReturn_ = Now();
}

}  // namespace carryhost
