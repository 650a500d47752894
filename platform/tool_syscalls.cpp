/*
 * Fills one table with the real functions on first use; every caller shares that object.
 */
#include "platform/tool_syscalls.h"

namespace carry::platform {

ToolSyscallTable& ToolSyscalls() {
    static ToolSyscallTable table = {
#define CARRY_TOOL_TABLE_INIT(name, fail) &::name,
        CARRY_TOOL_SYSCALLS(CARRY_TOOL_TABLE_INIT)
#undef CARRY_TOOL_TABLE_INIT
    };
    return table;
}

}  // namespace carry::platform
