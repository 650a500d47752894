/*
 * Holds the host's one call table, built on first use with the real system functions.
 */
#include "platform/host/host_syscalls.h"

namespace carry::platform {

HostSyscallTable& HostSyscalls() {
    static HostSyscallTable table = {
#define CARRY_HOST_TABLE_INIT(name, fail) &::name,
        CARRY_HOST_SYSCALLS(CARRY_HOST_TABLE_INIT)
#undef CARRY_HOST_TABLE_INIT
    };
    return table;
}

}  // namespace carry::platform
