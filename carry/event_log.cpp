/*
 * Formats each event once and sends the same line to the console and the log file.
 */
#include "carry/event_log.h"

#include <cstdio>

#include "platform/host/clock.h"
#include "platform/host/host_files.h"

namespace carryhost {

bool EventLog::Usable() { return file_.empty() || carry::host::AppendToFile(file_, ""); }

void EventLog::Write(const std::string& event, const std::vector<Field>& fields) {
    const std::lock_guard<std::mutex> hold(lock_);
    // Stamped under the lock, since a thread waiting with an earlier time would otherwise write it
    // below a later one.
    const std::string line = EventLine(carry::host::LocalTimestamp(), event, fields);
    if (!quiet_) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    if (file_.empty()) return;
    // Tried for every event, even after a complaint.
    if (!carry::host::AppendToFile(file_, line + "\r\n") && !complained_) {
        complained_ = true;
        std::fprintf(stderr, "carry: cannot append to the log file %s\n", file_.c_str());
    }
}

}  // namespace carryhost
