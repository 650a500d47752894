#include "carry/route/settle.h"

#include <algorithm>

namespace carryhost {
namespace {

constexpr double kTicksPerSecond = 1e7;  // file times count 100-ns units

}  // namespace

bool SettleBook::Listed(const std::string& name, uint64_t size, uint64_t lastWrite,
                        uint64_t wallNow, double monotonicNow) {
    const uint64_t settleTicks = static_cast<uint64_t>(settleMs_) * 10000;  // 100-ns units
    auto [it, added] =
        files_.try_emplace(name, Seen{size, lastWrite, monotonicNow, false, monotonicNow});
    Seen& seen = it->second;
    if (added && lastListing_ && wallNow >= lastWrite) {
        // Written after the listing before: it arrived with its last write.
        const double wroteAt = monotonicNow - (wallNow - lastWrite) / kTicksPerSecond;
        seen.arrived = std::clamp(wroteAt, *lastListing_, monotonicNow);
    }
    if (!added && (seen.size != size || seen.lastWrite != lastWrite))
        seen = Seen{size, lastWrite, monotonicNow, false, seen.arrived};
    // A last-write time ahead of the clock says nothing about age: only the listings do.
    const bool old = wallNow >= lastWrite && wallNow - lastWrite >= settleTicks;
    const bool unchanged = (monotonicNow - seen.since) * 1000.0 >= settleMs_;
    seen.settled = settleMs_ == 0 || old || unchanged;
    return seen.settled;
}

bool SettleBook::Settled(const std::string& name, uint32_t recordSize) const {
    const auto it = files_.find(name);
    return it != files_.end() && it->second.settled &&
           static_cast<uint32_t>(it->second.size) == recordSize;
}

void SettleBook::KeepOnly(const std::set<std::string>& listed, double monotonicNow) {
    for (auto it = files_.begin(); it != files_.end();)
        it = listed.count(it->first) ? std::next(it) : files_.erase(it);
    lastListing_ = monotonicNow;
}

std::optional<double> SettleBook::NextSettleIn(uint64_t wallNow, double monotonicNow) const {
    std::optional<double> next;
    const double settle = settleMs_ / 1000.0;
    for (const auto& [name, seen] : files_) {
        if (seen.settled) continue;
        // Settled once listings have shown it unchanged for `settle`, or once its
        // last-write time is `settle` old (a time ahead of the clock never is).
        double in = seen.since + settle - monotonicNow;
        if (wallNow >= seen.lastWrite)
            in = std::min(in, settle - (wallNow - seen.lastWrite) / kTicksPerSecond);
        in = std::max(in, 0.0);
        if (!next || in < *next) next = in;
    }
    return next;
}

std::optional<double> SettleBook::ArrivedAt(const std::string& name) const {
    const auto it = files_.find(name);
    if (it == files_.end()) return lastListing_;
    return it->second.arrived;
}

std::optional<uint64_t> SettleBook::ListedSize(const std::string& name) const {
    const auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second.size;
}

}  // namespace carryhost
