// carry: drains incoming directories into destinations through carrylib.dll, using
// nothing but the library's exports (and, for what the library does not do, the host's
// own system layer): once, with "watch" until stopped, or with "service" as a Windows
// service.
#include <cstring>
#include <string>
#include <vector>

#include "carry/drain_once.h"
#include "carry/service.h"
#include "carry/watch.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "watch") == 0)
        return carryhost::RunWatch(std::vector<std::string>(argv + 2, argv + argc));
    if (argc >= 2 && std::strcmp(argv[1], "service") == 0)
        return carryhost::RunService(std::vector<std::string>(argv + 2, argv + argc));
    return carryhost::RunDrainOnce(argc, argv);
}
