// The records of one drain, each name handed out once.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "carry/text/library_text.h"
#include "carrylib.h"

namespace carryhost {

// A file that stays in the incoming directory (a copy, a failed move) comes back in later
// scans. Next() skips names already handed out and ends the drain when the queue is empty
// or when the scans bring back nothing but names already seen (then Cycled() is true).
class FreshRecords {
public:
    explicit FreshRecords(int32_t key) : key_(key) {}

    // The next record of a name not seen before; false at the end of the drain.
    bool Next(TFileInfoRec& rec, std::string& name) {
        for (;;) {
            rec = TFileInfoRec{};
            GetFirstFile(&rec, key_);
            if (rec.NameLength == 0) return false;
            name = RecordName(rec);
            if (seen_.insert(name).second) {
                handedOut_.insert(name);
                repeatsInRow_ = 0;
                return true;
            }
            if (++repeatsInRow_ > seen_.size()) {
                cycled_ = true;
                return false;
            }
        }
    }

    // Lets `names`, handed out and passed over (not given to the library), be handed out
    // once more.
    void HandOutAgain(const std::set<std::string>& names) {
        for (const std::string& n : names) seen_.erase(n);
        repeatsInRow_ = 0;
    }

    bool Cycled() const { return cycled_; }
    // Every name handed out in the drain.
    const std::set<std::string>& Seen() const { return handedOut_; }

private:
    int32_t key_;
    std::set<std::string> seen_;       // names not to be handed out again
    std::set<std::string> handedOut_;
    uint64_t repeatsInRow_ = 0;
    bool cycled_ = false;
};

}  // namespace carryhost
