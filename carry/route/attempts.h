// The failures in a row of each file of one route, and the text that goes beside a file
// sent to the failed directory.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace carryhost {

struct FailureRecord {
    uint32_t count = 0;              // failures in a row
    std::vector<std::string> times;  // local times of the last `limit` of them, oldest first
    std::string message;             // the last one's message, UTF-8
    bool warned = false;             // the "stays and is retried" warning was given
};

class AttemptBook {
public:
    // A file is due for quarantine once it has failed `limit` times in a row.
    explicit AttemptBook(uint32_t limit) : limit_(limit) {}

    // Records a failure of `name` at `when`; answers its record. A file may go on failing
    // for as long as the host runs (no failed directory, or a quarantine that keeps
    // failing): the count goes on, and only the last `limit` times are kept.
    const FailureRecord& Failed(const std::string& name, const std::string& when,
                                const std::string& message);
    // True when `name` has failed `limit` times in a row.
    bool Due(const std::string& name) const;
    // True the first time it is asked for a file of the book, false after.
    bool FirstWarning(const std::string& name);
    // Forgets `name`: it succeeded, was quarantined, or is gone.
    void Forget(const std::string& name);
    // Forgets every file not in `present`.
    void KeepOnly(const std::set<std::string>& present);
    // The record of `name`, or null.
    const FailureRecord* Find(const std::string& name) const;
    // The files whose last attempt failed.
    std::vector<std::string> Failing() const;
    size_t Count() const { return records_.size(); }
    uint32_t limit() const { return limit_; }

private:
    uint32_t limit_;
    std::map<std::string, FailureRecord> records_;
};

// The UTF-8 text of NAME.reason.txt: the route, the file, the last message and the times
// of the attempts kept, with the count of attempts in a row when it is larger.
std::string ReasonText(const std::string& route, const std::string& incoming,
                       const std::string& name, const FailureRecord& record);

}  // namespace carryhost
