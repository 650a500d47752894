/*
 * Copies through the gated tool table; TRUE makes an existing target fail the copy.
 */
#include "platform/system_copy.h"

#include "platform/tool_syscalls.h"

namespace carry::platform {

bool CopyFileNoReplace(const std::string& from, const std::string& to) {
    return ToolSys::CopyFileA(from.c_str(), to.c_str(), TRUE) != FALSE;
}

}  // namespace carry::platform
