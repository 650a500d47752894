// carry watch: polls its routes until stopped.
#pragma once
#include <string>
#include <vector>

namespace carryhost {

// Runs the watch with the arguments that follow "watch"; answers the exit status:
// 0 stopped with nothing left failing, 1 a file failed in this run and was not
// quarantined, 2 a bad command line or routes file.
int RunWatch(const std::vector<std::string>& args);

}  // namespace carryhost
