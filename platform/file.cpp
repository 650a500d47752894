#include "platform/file.h"

#include <utility>

#include "platform/syscalls.h"
#include "platform/time_convert.h"

namespace carry::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = other.error_;
    }
    return *this;
}

File::~File() {
    // Keep the caller's last error intact while closing.
    const DWORD saved = ::GetLastError();
    Close();
    ::SetLastError(saved);
}

File File::Open(const std::string& path, Access access, uint32_t share,
                Disposition disposition) {
    DWORD desired = 0;
    switch (access) {
        case Access::None: desired = 0; break;
        case Access::Read: desired = GENERIC_READ; break;
        case Access::Write: desired = GENERIC_WRITE; break;
        case Access::ReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
    }
    DWORD shareMode = 0;
    if (share & ShareRead) shareMode |= FILE_SHARE_READ;
    if (share & ShareWrite) shareMode |= FILE_SHARE_WRITE;
    if (share & ShareDelete) shareMode |= FILE_SHARE_DELETE;
    DWORD create = OPEN_EXISTING;
    switch (disposition) {
        case Disposition::OpenExisting: create = OPEN_EXISTING; break;
        case Disposition::CreateNew: create = CREATE_NEW; break;
        case Disposition::CreateAlways: create = CREATE_ALWAYS; break;
    }
    File file;
    HANDLE h = Sys::CreateFileA(path.c_str(), desired, shareMode, nullptr, create,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        file.error_ = ::GetLastError();
        return file;
    }
    file.handle_ = h;
    return file;
}

bool File::Read(void* buffer, uint32_t size, uint32_t& got) {
    got = 0;
    DWORD n = 0;
    if (!Sys::ReadFile(static_cast<HANDLE>(handle_), buffer, size, &n, nullptr)) {
        error_ = ::GetLastError();
        return false;
    }
    got = n;
    return true;
}

bool File::Write(const void* buffer, uint32_t size) {
    if (size == 0) return true;
    DWORD n = 0;
    const DWORD ask = WriteLength(size);
    if (!Sys::WriteFile(static_cast<HANDLE>(handle_), buffer, ask, &n, nullptr)) {
        error_ = ::GetLastError();
        return false;
    }
    if (n != size) {
        error_ = ERROR_DISK_FULL;
        return false;
    }
    return true;
}

uint32_t File::Size32() {
    const DWORD size = Sys::GetFileSize(static_cast<HANDLE>(handle_), nullptr);
    if (size == INVALID_FILE_SIZE) error_ = ::GetLastError();
    return size;
}

bool File::SetLastWriteDos(uint32_t dosDateTime) {
    FILETIME utc;
    if (!DosToUtcFileTime(dosDateTime, utc)) {
        error_ = ::GetLastError();
        return false;
    }
    if (!Sys::SetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &utc)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

bool File::LastWriteDos(uint32_t& dosDateTime) {
    FILETIME written;
    if (!Sys::GetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &written) ||
        !UtcFileTimeToDos(written, dosDateTime)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

bool File::Identity(uint64_t& volume, uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!Sys::GetFileInformationByHandle(static_cast<HANDLE>(handle_), &info)) {
        error_ = ::GetLastError();
        return false;
    }
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool File::Close() {
    if (handle_ == nullptr) return true;
    HANDLE h = static_cast<HANDLE>(std::exchange(handle_, nullptr));
    if (!CloseHandleReal(h)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

}  // namespace carry::platform
