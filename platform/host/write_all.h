// Writing a whole buffer through an open handle of the host layer.
#pragma once
#include <string>

#include "platform/host/host_syscalls.h"

namespace carry::host {

// Writes all of `bytes` at the handle's position, in blocks; false at the first write
// that fails or stores nothing (part of `bytes` may then be in the file).
bool WriteAll(HANDLE file, const std::string& bytes);

}  // namespace carry::host
