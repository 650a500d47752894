/*
 * Keeps one record per failing file name, so a name's presence in the map means its latest known
 * attempt failed. Failures create or extend a record, and forgetting a name makes its next failure
 * count as the first. The count means failures in a row only if the caller forgets a name once it
 * succeeds.
 */
#include "carry/route/attempts.h"

namespace carryhost {

const FailureRecord& AttemptBook::Failed(const std::string& name, const std::string& when,
                                         const std::string& message) {
    FailureRecord& r = records_[name];
    ++r.count;
    r.times.push_back(when);
    const size_t keep = limit_ > 0 ? limit_ : 1;
    // With a limit of 3, the fourth failure leaves count at 4 and drops the oldest of the four
    // times. A limit of 0 still keeps one.
    if (r.times.size() > keep) r.times.erase(r.times.begin(), r.times.end() - keep);
    r.message = message;
    return r;
}

bool AttemptBook::Due(const std::string& name) const {
    const FailureRecord* r = Find(name);
    return r != nullptr && r->count >= limit_;
}

bool AttemptBook::FirstWarning(const std::string& name) {
    const auto it = records_.find(name);
    if (it == records_.end() || it->second.warned) return false;
    // The flag lives in the record, so a file that is forgotten and fails again is warned about
    // anew.
    it->second.warned = true;
    return true;
}

void AttemptBook::Forget(const std::string& name) { records_.erase(name); }

void AttemptBook::KeepOnly(const std::set<std::string>& present) {
    // erase returns the next iterator; the erased one could not be advanced.
    for (auto it = records_.begin(); it != records_.end();)
        it = present.count(it->first) ? std::next(it) : records_.erase(it);
}

const FailureRecord* AttemptBook::Find(const std::string& name) const {
    const auto it = records_.find(name);
    return it == records_.end() ? nullptr : &it->second;
}

std::vector<std::string> AttemptBook::Failing() const {
    std::vector<std::string> names;
    for (const auto& [name, record] : records_) names.push_back(name);
    return names;
}

std::string ReasonText(const std::string& route, const std::string& incoming,
                       const std::string& name, const FailureRecord& record) {
    std::string text = "carry could not deliver " + name + " (route " + route + ", incoming " +
                       incoming + ") and moved it here.\r\n";
    text += "Last message: " + record.message + "\r\n";
    // Five failures with three times kept read "Attempts: 5 in a row, the last 3 of them at:".
    if (record.count > record.times.size())
        text += "Attempts: " + std::to_string(record.count) + " in a row, the last " +
                std::to_string(record.times.size()) + " of them at:\r\n";
    else
        text += "Attempts:\r\n";
    for (const std::string& when : record.times) text += "  " + when + "\r\n";
    return text;
}

}  // namespace carryhost
