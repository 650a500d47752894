// The watch's events: each one a line with a local timestamp, appended to the log file
// and shown on the console unless quiet.
//
// A line that cannot be appended (the file or its directory refuses writes, the drive is
// full) is kept, up to a bound, and written before the next line once the file can be
// appended to again; when the bound was reached, the oldest kept lines give way and a
// warning line says how many were lost. The console is told when the log stops taking
// lines and when it takes them again. With a size set, the file is rotated by size (see
// log_rotation.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "carry/report/event_line.h"
#include "carry/report/log_rotation.h"

namespace carryhost {

class EventLog {
public:
    // Lines kept while the log cannot be written: about 2 MB of typical lines.
    static constexpr size_t kKeptLinesLimit = 10000;

    // `file` empty: no log file.
    EventLog(std::string file, bool quiet, size_t keptLimit = kKeptLinesLimit,
             LogRotation rotation = {})
        : file_(std::move(file)), quiet_(quiet), keptLimit_(keptLimit > 0 ? keptLimit : 1),
          rotation_(rotation) {}
    // Makes a last attempt to write what is kept, and says on the console what could not be.
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // True when the log file can be appended to (or there is none).
    bool Usable();
    // Writes one event: the only way lines enter the log, safe from any thread.
    void Write(const std::string& event, const std::vector<Field>& fields);
    // Writes the kept lines if the log takes them now; for a watch to call between polls.
    void Retry();
    // Hands every event written from now on to `sink` as well (under the log's lock, so
    // in the log's order); an empty one hands them to nothing.
    using Sink = std::function<void(const std::string& event, const std::vector<Field>& fields)>;
    void Forward(Sink sink);

private:
    // Appends the kept lines, then `line` (may be empty); keeps what could not be written.
    void AppendLocked(const std::string& line);

    std::string file_;
    bool quiet_;
    size_t keptLimit_;
    LogRotation rotation_;
    bool rotationFailed_ = false;   // the last rotation that was due could not rename the file
    std::mutex mutex_;
    std::deque<std::string> kept_;  // lines with their line ends, oldest first
    uint64_t lost_ = 0;             // kept lines dropped for the bound in this outage
    bool down_ = false;             // the last append failed
    Sink sink_;
};

}  // namespace carryhost
