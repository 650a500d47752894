// Child processes and a monotonic clock, for the test and benchmark programs.
#pragma once
#include <cstdint>
#include <string>

namespace carry::platform {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // ends a child still running

    // Starts `commandLine`; false when it could not be started. With `outputPath` the
    // child's standard output and error go to that file (created anew, readable while
    // the child writes). A child started earlier is ended if it still runs.
    bool Start(const std::string& commandLine, const std::string& outputPath = {});
    // Waits up to `milliseconds` for the child to end; true when it ended.
    bool Wait(uint32_t milliseconds);
    // The child's exit code once it has ended.
    uint32_t ExitCode();
    void Kill();

private:
    // Ends the child if it still runs and lets its handle go.
    void Release();

    void* process_ = nullptr;
};

// Full path of the running program.
std::string ProgramPath();
// Seconds on a monotonic clock.
double MonotonicSeconds();
// Sleeps the thread for `milliseconds`.
void SleepMs(uint32_t milliseconds);

}  // namespace carry::platform
