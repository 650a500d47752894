#include "platform/file_length.h"

#include "platform/tool_syscalls.h"

namespace carry::platform {

bool SetFileLength(const std::string& path, uint64_t length) {
    HANDLE h = Sys::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    const bool set = ToolSys::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != FALSE &&
                     ToolSys::SetEndOfFile(h) != FALSE;
    const bool closed = CloseHandleReal(h) != FALSE;
    return set && closed;
}

}  // namespace carry::platform
