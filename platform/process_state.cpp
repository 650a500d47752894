#include "platform/process_state.h"

#include "platform/tool_syscalls.h"

namespace carry::platform {

ProcessState ReadProcessState() {
    ProcessState state;
    state.errorMode = ToolSys::GetErrorMode();
    // The system has no reader of the filter: setting one answers the one before.
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = ToolSys::SetUnhandledExceptionFilter(nullptr);
    ToolSys::SetUnhandledExceptionFilter(filter);
    state.unhandledFilter = reinterpret_cast<const void*>(filter);
    return state;
}

uint32_t SetProcessErrorMode(uint32_t mode) { return ToolSys::SetErrorMode(mode); }

void SetUnhandledFilter(const void* filter) {
    ToolSys::SetUnhandledExceptionFilter(
        reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(const_cast<void*>(filter)));
}

}  // namespace carry::platform
