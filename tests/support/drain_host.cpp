#include "support/drain_host.h"

namespace carry::test {

bool StartDrainHost(platform::ChildProcess& child, const std::vector<std::string>& args) {
    std::string program = platform::ProgramPath();
    program = program.substr(0, program.find_last_of('\\') + 1) + "drain_host.exe";
    std::string command = "\"" + program + "\"";
    // Directories end with a backslash, which would escape a closing quote: a second
    // backslash keeps it.
    for (const std::string& a : args)
        command += " \"" + a + (!a.empty() && a.back() == '\\' ? "\\" : "") + "\"";
    return child.Start(command);
}

}  // namespace carry::test
