// Which files of a route have settled: kept the same size and last-write time for the
// route's settle time, judged from the listings the watch makes anyway.
//
// A writer that holds its file open is seen by the library's readiness test; one that
// takes no part in the sharing rules (a Linux process under Wine) or closes and reopens
// its file is not. Such a file is taken once its last-write time is `settle` old, or once
// later listings have shown it unchanged for `settle`.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace carryhost {

class SettleBook {
public:
    // `settleMs` 0: every listed file counts as settled.
    explicit SettleBook(uint32_t settleMs) : settleMs_(settleMs) {}

    // Records that a listing made at `wallNow` (a file time, UTC 100-ns units) and
    // `monotonicNow` (seconds of a steady clock) showed `name` with `size` and
    // `lastWrite`; answers whether it has settled.
    bool Listed(const std::string& name, uint64_t size, uint64_t lastWrite, uint64_t wallNow,
                double monotonicNow);
    // True when the last listing found `name` settled, with the low 32 bits of its size
    // equal to `recordSize` (a record taken after the listing names the file as it was).
    bool Settled(const std::string& name, uint32_t recordSize) const;
    // Forgets every file not in `listed`.
    void KeepOnly(const std::set<std::string>& listed);

private:
    struct Seen {
        uint64_t size;
        uint64_t lastWrite;
        double since;  // monotonic seconds when this size and time were first listed
        bool settled;
    };
    uint32_t settleMs_;
    std::map<std::string, Seen> files_;
};

}  // namespace carryhost
