#include "platform/host/claim_files.h"

#include "platform/host/host_syscalls.h"
#include "platform/host/owned_handles.h"
#include "platform/host/write_all.h"
#include "platform/paths.h"

namespace carry::host {
namespace {

namespace Sys = platform::Sys;

// Other hosts read a claim, and its owner rewrites it, while it is open anywhere; a
// takeback deletes it. No sharing rule is relied on, so none is refused.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr size_t kMaxClaimBytes = 4096;  // a claim is one short line

bool ReadSome(HANDLE file, std::string& bytes) {
    bytes.clear();
    char block[512];
    for (;;) {
        DWORD got = 0;
        if (!Sys::ReadFile(file, block, sizeof block, &got, nullptr)) return false;
        if (got == 0) return true;
        bytes.append(block, got);
        if (bytes.size() > kMaxClaimBytes) return false;
    }
}

}  // namespace

namespace {

// Creates the new file, with delete access when `held` is given, and writes `bytes`; an
// open handle answers in `file`.
CreateNew CreateAndWrite(const std::string& path, const std::string& bytes, bool held,
                         HANDLE& handle, uint32_t& error) {
    error = 0;
    OwnedFile file(Sys::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | (held ? DELETE : 0),
                                    kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        error = ::GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateNew::Taken
                                                                           : CreateNew::Failed;
    }
    if (WriteAll(file.get(), bytes)) {
        handle = file.Release();
        return CreateNew::Created;
    }
    error = ::GetLastError();
    file.Close();
    platform::DeletePath(path);
    return CreateNew::Failed;
}

bool MarkForDeletion(HANDLE file, bool mark) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = mark ? TRUE : FALSE;
    return Sys::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                           sizeof disposition) != FALSE;
}

}  // namespace

CreateNew CreateNewFile(const std::string& path, const std::string& bytes, uint32_t& error) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const CreateNew made = CreateAndWrite(path, bytes, false, handle, error);
    if (made != CreateNew::Created || OwnedFile(handle).Close()) return made;
    error = ::GetLastError();
    platform::DeletePath(path);
    return CreateNew::Failed;
}

CreateNew CreateHeld(const std::string& path, const std::string& bytes, HeldFile& held,
                     uint32_t& error) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const CreateNew made = CreateAndWrite(path, bytes, true, handle, error);
    if (made != CreateNew::Created) return made;
    OwnedFile file(handle);
    if (!MarkForDeletion(file.get(), true)) {
        error = ::GetLastError();
        file.Close();
        platform::DeletePath(path);
        return CreateNew::Failed;
    }
    held.Close();
    held.handle_ = file.Release();
    return CreateNew::Created;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool HeldFile::Rewrite(const std::string& bytes) {
    if (handle_ == nullptr) return false;
    if (Sys::SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    return WriteAll(handle_, bytes) && Sys::FlushFileBuffers(handle_);
}

void HeldFile::Close() {
    if (handle_ == nullptr) return;
    platform::CloseHandleReal(handle_);
    handle_ = nullptr;
}

void HeldFile::CloseKeeping() {
    if (handle_ == nullptr) return;
    MarkForDeletion(handle_, false);
    Close();
}

bool ReadStampedFile(const std::string& path, std::string& bytes, uint64_t& lastWrite) {
    OwnedFile file(Sys::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    FILETIME written{};
    if (!Sys::GetFileTime(file.get(), nullptr, nullptr, &written)) return false;
    lastWrite = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return ReadSome(file.get(), bytes);
}

std::string MachineName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!platform::HostSys::GetComputerNameA(name, &size)) return "?";
    return std::string(name, size);
}

uint32_t ProcessId() { return platform::HostSys::GetCurrentProcessId(); }

}  // namespace carry::host
