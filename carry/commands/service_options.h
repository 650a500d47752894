// The command line of carry service: installing and removing carry as a Windows service,
// and the line with which the service control manager starts it.
#pragma once
#include <string>
#include <vector>

namespace carryhost {

struct ServiceOptions {
    enum class Action { Install, Remove, Run };
    Action action = Action::Install;
    std::string name = "carry";        // the service's name
    std::string routesFile;            // install: the routes the service watches
    std::string logFile;               // install: empty means the routes file's path + ".log"
    std::string statusFile;            // install: empty means none
    std::string logSize;               // install: the log's --log-size as given; empty: none
    std::string logKeep;               // install: its --log-keep as given; empty: none
    std::vector<std::string> watchArgs;  // run: the arguments handed to the watch
};

// Service names: 1 to 80 characters, none of them \, /, " or a control character.
inline constexpr size_t kMaxServiceName = 80;

// Parses the arguments that follow "service"; false with `error` set when the line is not
// usable. `help` is set for --help.
bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& options,
                         std::string& error, bool& help);
// The usage text of carry service.
const char* ServiceUsageText();

// One argument as the program's runtime splits a command line back into arguments:
// quoted when it is empty or holds a space, a tab or a double quote, with the
// backslashes before a quote doubled.
std::string QuotedArgument(const std::string& arg);
// The arguments that follow the program's path in the command line of the installed
// service: "service run --name NAME" and the watch's options (the paths as given, which
// should be full paths).
std::string ServiceRunArguments(const ServiceOptions& options);

}  // namespace carryhost
