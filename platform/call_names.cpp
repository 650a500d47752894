/*
 * Expands the CARRY_SYSCALLS table into a list of its entries' names, in table order.
 */
#include "platform/call_names.h"

#include "platform/syscalls.h"

namespace carry::platform {

std::vector<std::string> LibraryCallNames() {
    return {
#define CARRY_CALL_NAME(name, fail) #name,
        CARRY_SYSCALLS(CARRY_CALL_NAME)
#undef CARRY_CALL_NAME
    };
}

}  // namespace carry::platform
