// carry without a command: drains one incoming directory once and exits.
#pragma once

namespace carryhost {

// Runs the drain with the whole command line; answers the exit status (0 all
// transferred, 1 some failed, 2 bad command line or directory).
int RunDrainOnce(int argc, char** argv);

}  // namespace carryhost
