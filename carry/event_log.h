// The watch's events: each one a line with a local timestamp, appended to the log file
// and shown on the console unless quiet. Routes on threads of their own write to one log:
// each line is written whole, one at a time.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "carry/event_line.h"

namespace carryhost {

class EventLog {
public:
    // `file` empty: no log file.
    EventLog(std::string file, bool quiet) : file_(std::move(file)), quiet_(quiet) {}

    // True when the log file can be appended to (or there is none).
    bool Usable();
    // Writes one event now.
    void Write(const std::string& event, const std::vector<Field>& fields);

private:
    std::string file_;
    bool quiet_;
    bool complained_ = false;  // a failed append is reported once
    std::mutex lock_;          // one line at a time, in the order of their timestamps
};

}  // namespace carryhost
