#include "carry/route/settle.h"

namespace carryhost {

bool SettleBook::Listed(const std::string& name, uint64_t size, uint64_t lastWrite,
                        uint64_t wallNow, double monotonicNow) {
    const uint64_t settleTicks = static_cast<uint64_t>(settleMs_) * 10000;  // 100-ns units
    auto [it, added] = files_.try_emplace(name, Seen{size, lastWrite, monotonicNow, false});
    Seen& seen = it->second;
    if (!added && (seen.size != size || seen.lastWrite != lastWrite))
        seen = Seen{size, lastWrite, monotonicNow, false};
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

void SettleBook::KeepOnly(const std::set<std::string>& listed) {
    for (auto it = files_.begin(); it != files_.end();)
        it = listed.count(it->first) ? std::next(it) : files_.erase(it);
}

}  // namespace carryhost
