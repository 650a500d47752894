// carry service: carry watch as a Windows service.
#pragma once
#include <string>
#include <vector>

namespace carryhost {

// Runs carry service with the arguments that follow "service": install, remove, or run
// (the form the service control manager starts). Answers the exit status: 0 done, 2 a bad
// command line or routes file, 3 the system refused; run answers once the service stops.
int RunService(const std::vector<std::string>& args);

}  // namespace carryhost
