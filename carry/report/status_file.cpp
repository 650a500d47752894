/*
 * Renders the given counters as text, replaces the file at the configured path with it, and logs a
 * warning only when writing turns from working to failing or back.
 */
#include "carry/report/status_file.h"

#include "carry/report/status_text.h"
#include "platform/host/clock.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

namespace carryhost {

StatusFile::StatusFile(std::string path, EventLog& log)
    : path_(std::move(path)), log_(log),
      startedAt_(carry::host::UnixSecondsOf(carry::host::FileTimeNow())) {}

void StatusFile::Write(const std::vector<NamedStats>& stats) {
    if (path_.empty()) return;
    const bool wrote = carry::host::ReplaceFileWhole(path_, StatusText(startedAt_, stats));
    // Equal means nothing changed: a success while failing_ is false, or another failure while it
    // is true.
    if (wrote == !failing_) return;
    failing_ = !wrote;
    log_.Write("warning", {{"status", carry::host::AnsiToUtf8(path_)},
                           {"reason", wrote ? "the status file is written again"
                                            : "the status file cannot be written; tried after "
                                              "each poll"}});
}

}  // namespace carryhost
