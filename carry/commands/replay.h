// carry replay: sends quarantined files back into their incoming directories.
#pragma once
#include <string>
#include <vector>

namespace carryhost {

// Runs replay with the arguments that follow "replay"; answers the exit status: 0 every
// quarantined file went back (or there was none), 1 some stayed, 2 a bad command line or
// routes file.
int RunReplay(const std::vector<std::string>& args);

}  // namespace carryhost
