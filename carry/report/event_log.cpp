/*
 * Turns events into lines under one mutex and passes them to the console, the log file and an
 * optional sink. Everything bound for the file goes through one append routine, which joins the
 * lines held back by earlier failures with the new one, rotates the file if that batch would
 * overfill it, and then either clears the backlog or adds the new line to it. Writing, retrying
 * and destruction enter that routine with the mutex already held.
 */
#include "carry/report/event_log.h"

#include <cstdio>

#include "platform/host/clock.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

namespace carryhost {

EventLog::~EventLog() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (file_.empty() || kept_.empty()) return;
    AppendLocked({});
    // A successful append empties kept_, so lines still here mean this attempt failed too; lost_
    // adds those dropped earlier for the bound.
    if (!kept_.empty())
        std::fprintf(stderr, "carry: %llu lines could not be written to the log file %s%s\n",
                     static_cast<unsigned long long>(kept_.size() + lost_), file_.c_str(),
                     quiet_ ? "" : "; they were shown on the console");
}

// Appending an empty string tries the file without adding a line to it.
bool EventLog::Usable() { return file_.empty() || carry::host::AppendToFile(file_, ""); }

void EventLog::Write(const std::string& event, const std::vector<Field>& fields) {
    // The time is taken under the lock, so that lines from several routes' threads stand
    // in the order of their timestamps.
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string line = EventLine(carry::host::LocalTimestamp(), event, fields);
    if (!quiet_) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    if (!file_.empty()) AppendLocked(line + "\r\n");
    // The sink runs while mutex_ is held, and std::mutex is not recursive, so a sink must not call
    // Write, Forward or Retry on this log. It receives the event even when the append to the file
    // failed.
    if (sink_) sink_(event, fields);
}

void EventLog::Forward(Sink sink) {
    std::lock_guard<std::mutex> hold(mutex_);
    sink_ = std::move(sink);
}

void EventLog::Retry() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!file_.empty() && !kept_.empty()) AppendLocked({});
}

void EventLog::AppendLocked(const std::string& line) {
    // One append for everything waiting, so that the kept lines keep their order.
    std::string bytes;
    if (lost_ != 0)
        bytes = EventLine(carry::host::LocalTimestamp(), "warning",
                          {{"lost-lines", std::to_string(lost_)},
                           {"reason", "the log file could not be written and more lines came "
                                      "than carry keeps"}}) +
                "\r\n";
    for (const std::string& kept : kept_) bytes += kept;
    bytes += line;
    // The batch is put together first because the rotation is decided on its full size, kept lines
    // included.
    switch (RotateIfDue(file_, rotation_, bytes.size())) {
        case Rotated::No: break;
        case Rotated::Yes: rotationFailed_ = false; break;
        case Rotated::Failed:
            // Told once per outage; the lines go on into the file as it is.
            if (!rotationFailed_)
                bytes = EventLine(carry::host::LocalTimestamp(), "warning",
                                  {{"log", carry::host::AnsiToUtf8(file_)},
                                   {"reason", "the log file cannot be renamed to FILE.1; it "
                                              "grows past its size until it can"}}) +
                        "\r\n" + bytes;
            rotationFailed_ = true;
            break;
    }
    if (carry::host::AppendToFile(file_, bytes)) {
        if (down_)
            std::fprintf(stderr, "carry: the log file %s takes lines again; %llu kept lines written\n",
                         file_.c_str(), static_cast<unsigned long long>(kept_.size()));
        kept_.clear();
        lost_ = 0;
        down_ = false;
        return;
    }
    if (!line.empty()) {
        kept_.push_back(line);
        // With a limit of 10000, the 10001st kept line pushes out the oldest and raises lost_ by
        // 1.
        if (kept_.size() > keptLimit_) {
            kept_.pop_front();
            ++lost_;
        }
    }
    if (!down_) {
        down_ = true;
        std::fprintf(stderr,
                     "carry: cannot append to the log file %s; its lines are kept (up to %llu) "
                     "until it can be written again\n",
                     file_.c_str(), static_cast<unsigned long long>(keptLimit_));
    }
}

}  // namespace carryhost
