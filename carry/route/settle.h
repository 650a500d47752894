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
#include <optional>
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
    // Forgets every file not in `listed`, and marks the listing of `monotonicNow` done:
    // a file first listed by a later one arrived after it.
    void KeepOnly(const std::set<std::string>& listed, double monotonicNow);
    // Seconds from `monotonicNow` until the first file that has not settled will have,
    // if it stays as it was last listed (0 when one has by now); nothing when every
    // listed file has settled.
    std::optional<double> NextSettleIn(uint64_t wallNow, double monotonicNow) const;
    // When `name` arrived, in monotonic seconds: its last-write time when it lies between
    // the listing before the one that first showed the file and that one, else the time
    // of the first listing that showed it (a file there when the watch started arrived
    // then, as far as the watch can tell). A file no listing showed came after the last
    // one: its time, or nothing before the first listing.
    std::optional<double> ArrivedAt(const std::string& name) const;
    // The size the last listing that showed `name` gave it; nothing for a file not listed.
    std::optional<uint64_t> ListedSize(const std::string& name) const;

private:
    struct Seen {
        uint64_t size;
        uint64_t lastWrite;
        double since;  // monotonic seconds when this size and time were first listed
        bool settled;
        double arrived;  // see ArrivedAt
    };
    uint32_t settleMs_;
    std::map<std::string, Seen> files_;
    std::optional<double> lastListing_;  // monotonic seconds of the last listing done
};

}  // namespace carryhost
