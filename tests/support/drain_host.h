// Starting the drain_host program that the host tests run beside the DLL.
#pragma once
#include <string>
#include <vector>

#include "platform/process.h"

namespace carry::test {

// Starts drain_host (beside the test program) with these arguments; false when it
// could not be started.
bool StartDrainHost(platform::ChildProcess& child, const std::vector<std::string>& args);

}  // namespace carry::test
