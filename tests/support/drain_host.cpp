#include "support/drain_host.h"

#include "platform/process.h"

namespace carry::test {

bool StartDrainHost(platform::ChildProcess& child, const std::vector<std::string>& args) {
    std::string program = platform::ProgramPath();
    program = program.substr(0, program.find_last_of('\\') + 1) + "drain_host.exe";
    std::string command = "\"" + program + "\"";
    // Directories end with a backslash, which would escape a closing quote: a second
    // backslash keeps it.
    for (const std::string& a : args)
        command += " \"" + a + (!a.empty() && a.back() == '\\' ? "\\" : "") + "\"";
    // Under a loaded Wine a process start is now and then refused with nothing created;
    // such a start is made again, at most twice.
    for (int attempt = 1;; ++attempt) {
        if (child.Start(command)) return true;
        if (attempt == 3) return false;
        platform::SleepMs(100);
    }
}

}  // namespace carry::test
