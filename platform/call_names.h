// The names of the system calls in the library's table (platform/syscalls.h), for the
// test that holds the DLL's import table to what the library calls.
#pragma once
#include <string>
#include <vector>

namespace carry::platform {

std::vector<std::string> LibraryCallNames();

}  // namespace carry::platform
