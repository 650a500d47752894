// carry: drains incoming directories into destinations through carrylib.dll, using
// nothing but the library's exports (and, for what the library does not do, the host's
// own system layer): once, with "watch" until stopped, with "replay" to send quarantined
// files back, or with "service" as a Windows service.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "carry/commands/drain_once.h"
#include "carry/commands/replay.h"
#include "carry/commands/service.h"
#include "carry/commands/watch.h"
#include "carrylib.h"

int main(int argc, char** argv) {
    const std::vector<std::string> rest(argv + (argc >= 2 ? 2 : argc), argv + argc);
    if (argc >= 2 && std::strcmp(argv[1], "watch") == 0) return carryhost::RunWatch(rest);
    if (argc >= 2 && std::strcmp(argv[1], "replay") == 0) return carryhost::RunReplay(rest);
    if (argc >= 2 && std::strcmp(argv[1], "service") == 0) return carryhost::RunService(rest);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("carry %s\n", CARRYLIB_VERSION_STRING);
        return 0;
    }
    return carryhost::RunDrainOnce(argc, argv);
}
