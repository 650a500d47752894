/*
 * Handles both ends of the service's command line. ParseServiceOptions reads what a person types
 * to install or remove the service, and ServiceRunArguments writes the line that the service
 * control manager later starts. That line comes back through the same parser as the action "run",
 * so the order in which it is written and the order in which it is read have to agree.
 */
#include "carry/commands/service_options.h"

#include "carry/report/log_rotation.h"
#include "carry/text/values.h"

namespace carryhost {
namespace {

// The bytes are read as unsigned char: as a signed char, one above 0x7F would be negative and fail
// the control character test. Spaces are allowed, which is why the name is quoted later.
bool ValidServiceName(const std::string& name) {
    if (name.empty() || name.size() > kMaxServiceName) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == '"') return false;
    return true;
}

}  // namespace

const char* ServiceUsageText() {
    return "usage: carry service install --routes FILE [--name NAME] [--log FILE] [--status FILE]\n"
           "       carry service remove [--name NAME]\n"
           "Installs carry watch on a routes file as a Windows service that starts with the\n"
           "system, or removes it (stopping it first; it finishes the file in hand).\n"
           "  --routes FILE     the routes file the service watches\n"
           "  --name NAME       the service's name (default carry)\n"
           "  --log FILE        the service's event log (default: FILE.log beside the routes)\n"
           "  --status FILE     the status file the watch rewrites at each poll interval\n"
           "  --log-size SIZE   rotate the log once it would pass SIZE (e.g. 10MB)\n"
           "  --log-keep N      old log files kept, 1 to 999 (default 5)\n"
           "Install registers NAME as an event source of the Application event log, where\n"
           "the service reports its start, stop, pauses and quarantines; remove takes it away.\n"
           "Start and stop it with sc start NAME and sc stop NAME, or the Services console.\n"
           "Exit status: 0 done, 2 bad command line or routes file, 3 refused by the system.\n";
}

// The action has to come first, since it decides which options are accepted after it.
bool ParseServiceOptions(const std::vector<std::string>& args, ServiceOptions& o,
                         std::string& error, bool& help) {
    help = false;
    if (args.empty()) {
        error = "say install or remove";
        return false;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        help = true;
        return true;
    }
    if (args[0] == "install") {
        o.action = ServiceOptions::Action::Install;
    } else if (args[0] == "remove") {
        o.action = ServiceOptions::Action::Remove;
    } else if (args[0] == "run") {
        // Accepted, though neither the usage text nor the messages offer it: this is the form an
        // installed service is started with.
        o.action = ServiceOptions::Action::Run;
    } else {
        error = "unknown action " + args[0] + "; say install or remove";
        return false;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        const bool install = o.action == ServiceOptions::Action::Install;
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        } else if (arg == "--name") {
            if (!value(o.name)) return false;
            // Checked for run as well, since --name is handled ahead of the branch that hands the
            // rest to the watch.
            if (!ValidServiceName(o.name)) {
                error = "--name takes 1 to " + std::to_string(kMaxServiceName) +
                        " characters, none of them \\, / or \"";
                return false;
            }
        } else if (o.action == ServiceOptions::Action::Run) {
            // The first argument other than --name or --help ends the parse, and the rest goes to
            // the watch unread. From "run --name carry --routes r.txt --log r.log", i is 3 here:
            // the name is carry and watchArgs holds the four arguments from --routes on. A --name
            // after that point would go to the watch too.
            o.watchArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        } else if (install && arg == "--routes") {
            if (!value(o.routesFile)) return false;
        } else if (install && arg == "--log") {
            if (!value(o.logFile)) return false;
        } else if (install && arg == "--status") {
            if (!value(o.statusFile)) return false;
        } else if (install && arg == "--log-size") {
            uint64_t size = 0;
            if (!value(o.logSize)) return false;
            // The parsed size serves only as a check. The text as typed stays in logSize and is
            // what goes into the service's command line.
            if (!ParseByteSize(o.logSize, kMinLogSize, kMaxLogSize, size)) {
                error = "--log-size takes a size from 1KB to 1024GB (such as 10MB)";
                return false;
            }
        } else if (install && arg == "--log-keep") {
            uint32_t keep = 0;
            if (!value(o.logKeep)) return false;
            if (!ParseCount(o.logKeep, 1, kMaxLogKeep, keep)) {
                error = "--log-keep takes a number from 1 to " + std::to_string(kMaxLogKeep);
                return false;
            }
        } else {
            // The install options end up here under remove, as does a stray word without a dash.
            error = "unknown option " + arg + " for " + args[0];
            return false;
        }
    }
    if (o.action == ServiceOptions::Action::Install && o.routesFile.empty()) {
        error = "install needs --routes FILE";
        return false;
    }
    return true;
}

// An argument with backslashes but no space, tab or quote is returned unchanged, because
// backslashes are literal unless a quote follows them.
std::string QuotedArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    // A run of backslashes is held back until the next character shows how to write it. For a\"b
    // one is held when the quote comes, so 2 * 1 + 1 = 3 are written and then the quote: a\\\"b.
    // Before another character the run is written as it was.
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: double them there.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, '\\');  // the closing quote follows them
    out.push_back('"');
    return out;
}

// --name has to stay directly after "run": behind a watch option it would be passed to the watch,
// and the service would run under the default name.
std::string ServiceRunArguments(const ServiceOptions& o) {
    std::string line = "service run --name " + QuotedArgument(o.name) + " --routes " +
                       QuotedArgument(o.routesFile);
    // The log is named even when none was given, with the same default path that Install prints.
    line += " --log " + QuotedArgument(o.logFile.empty() ? o.routesFile + ".log" : o.logFile);
    if (!o.statusFile.empty()) line += " --status " + QuotedArgument(o.statusFile);
    if (!o.logSize.empty()) line += " --log-size " + QuotedArgument(o.logSize);
    if (!o.logKeep.empty()) line += " --log-keep " + QuotedArgument(o.logKeep);
    return line;
}

}  // namespace carryhost
