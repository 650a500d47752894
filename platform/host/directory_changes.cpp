#include "platform/host/directory_changes.h"

#include <vector>

#include "platform/host/host_syscalls.h"

namespace carry::host {
namespace {

using platform::HostSys::CancelIo;
using platform::HostSys::CreateEventA;
using platform::HostSys::CreateFileW;
using platform::HostSys::GetOverlappedResult;
using platform::HostSys::MultiByteToWideChar;
using platform::HostSys::ReadDirectoryChangesW;

// Names made, renamed and removed, and writes that change a size or a last-write time.
constexpr DWORD kNotifyFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// The notices are not read, only counted as a wake-up; a full buffer is an overflow,
// which wakes the same way.
constexpr size_t kBufferWords = 4096;

}  // namespace

struct DirectoryChanges::State {
    HANDLE dir = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(kBufferWords);  // DWORD-aligned, as required
    bool pending = false;

    ~State() {
        Disarm();
        CloseDir();
        if (event != nullptr) platform::CloseHandleReal(event);
    }
    void CloseDir() {
        if (dir != INVALID_HANDLE_VALUE) platform::CloseHandleReal(dir);
        dir = INVALID_HANDLE_VALUE;
    }

    // Starts the next read; false when the system refuses it.
    bool Arm() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        pending = ReadDirectoryChangesW(dir, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(DWORD)), FALSE,
                                        kNotifyFilter, nullptr, &overlapped, nullptr) != FALSE;
        return pending;
    }

    // Ends the pending read, if any, and waits until the system has let go of the buffer.
    void Disarm() {
        if (!pending) return;
        DWORD bytes = 0;
        CancelIo(dir);
        GetOverlappedResult(dir, &overlapped, &bytes, TRUE);
        pending = false;
    }
};

DirectoryChanges::DirectoryChanges(const std::string& dir) : state_(std::make_unique<State>()) {
    const int n = MultiByteToWideChar(CP_ACP, 0, dir.data(), static_cast<int>(dir.size()),
                                      nullptr, 0);
    if (n <= 0) return;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, dir.data(), static_cast<int>(dir.size()), wide.data(), n) != n)
        return;
    state_->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (state_->event == nullptr) return;
    state_->dir = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                              nullptr);
    if (state_->dir != INVALID_HANDLE_VALUE && !state_->Arm()) state_->CloseDir();
}

DirectoryChanges::~DirectoryChanges() = default;

bool DirectoryChanges::Watching() const { return state_->pending; }

DirectoryChanges::Outcome DirectoryChanges::Wait(uint32_t milliseconds) {
    State& s = *state_;
    if (!s.pending) return Outcome::Lost;
    const DWORD waited = platform::Sys::WaitForSingleObject(s.event, milliseconds);
    if (waited == WAIT_TIMEOUT) return Outcome::Quiet;
    DWORD bytes = 0;
    const bool done = waited == WAIT_OBJECT_0 &&
                      GetOverlappedResult(s.dir, &s.overlapped, &bytes, FALSE) != FALSE;
    const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
    if (!done && error == ERROR_IO_INCOMPLETE) return Outcome::Quiet;  // woken early
    s.pending = false;
    // Completed with notices, with none (the buffer overflowed), or with the system's own
    // word that it lost count: each is a change of unknown extent.
    const bool changed = done || error == ERROR_NOTIFY_ENUM_DIR;
    if (!changed || !s.Arm()) {
        s.Disarm();
        s.CloseDir();
        return changed ? Outcome::Changed : Outcome::Lost;
    }
    return Outcome::Changed;
}

}  // namespace carry::host
