// The status file of a watch, rewritten whole after each poll (see status_text.h).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "carry/report/event_log.h"
#include "carry/report/status_text.h"

namespace carryhost {

class StatusFile {
public:
    // `path` empty: no status file.
    StatusFile(std::string path, EventLog& log);

    // Writes the routes' counters as they stand (a snapshot of each). A file that cannot be
    // written is warned about in the log once per outage, and written again at the next
    // poll.
    void Write(const std::vector<NamedStats>& routes);

private:
    std::string path_;
    EventLog& log_;
    double startedAt_;  // Unix seconds
    bool failing_ = false;
};

}  // namespace carryhost
