/*
 * Turns paths into short, self-contained file operations; no handle or other state outlives a
 * call. Appending and whole-file writing both run through WriteWith, and replacing a file builds
 * on the whole-file write followed by a rename. The calls made directly go through the Sys and
 * HostSys gates, so a test can make them fail. Failures come back as plain results, without a
 * reason in words.
 */
#include "platform/host/host_files.h"

#include "platform/disk.h"
#include "platform/host/host_syscalls.h"
#include "platform/host/owned_handles.h"
#include "platform/host/write_all.h"
#include "platform/paths.h"

namespace carry::host {
namespace {

namespace Sys = platform::Sys;

// FILE_SHARE_DELETE is what lets another program rename or delete a file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Expects a `disposition` of OPEN_ALWAYS or CREATE_ALWAYS: with these, a successful open also sets
// the last error to tell whether the file was already there.
bool WriteWith(const std::string& path, DWORD access, DWORD disposition,
               const std::string& bytes) {
    OwnedFile file(Sys::CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    // Read before the write and the close, whose own system calls may overwrite the last error.
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    const bool wrote = WriteAll(file.get(), bytes);
    // A failed close counts as a failed write. Closing first also lets a delete take effect at
    // once instead of waiting for this handle.
    const bool closed = file.Close();
    if (wrote && closed) return true;
    // The file holds part of `bytes` at most: one this call made, or emptied to replace
    // it, is removed rather than left half-written.
    if (!existed || disposition == CREATE_ALWAYS) platform::DeletePath(path);
    return false;
}

}  // namespace

bool RealFileSize(const std::string& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!platform::HostSys::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    // The attribute query succeeds for directories too, so they are turned away here.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // give 4294967301.
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool FileLastWrite(const std::string& path, uint64_t& lastWrite) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!platform::HostSys::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    lastWrite = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool IsDirectoryPath(const std::string& path) { return platform::IsDirectory(path); }

bool IsFilePath(const std::string& path) { return platform::IsExistingFile(path); }

// Works from the deepest name upwards by recursion, then creates on the way back. For "C:\a\b\"
// the text becomes "C:\a\b", the call for "C:\a" stops climbing at the colon and makes that
// directory, and then "C:\a\b" is made.
bool MakeDirectories(const std::string& dir) {
    std::string path = dir;
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (path.empty()) return false;
    // The backslash matters for a drive: "C:" alone means the current directory of that drive,
    // "C:\" its root.
    if (IsDirectoryPath(path + "\\")) return true;
    const size_t cut = path.find_last_of("\\/");
    // A drive root or a name without a parent in the text: nothing above it to make.
    if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':' ) {
        if (!MakeDirectories(path.substr(0, cut))) return false;
    }
    if (platform::MakeDirectory(path)) return true;
    return IsDirectoryPath(path + "\\");  // made by someone else meanwhile
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
    // FILE_APPEND_DATA without general write access makes the system put each write at the current
    // end of the file, even when another program has appended in between.
    return WriteWith(path, FILE_APPEND_DATA, OPEN_ALWAYS, bytes);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file on opening, so its old content is lost before the
    // first byte is written.
    return WriteWith(path, GENERIC_WRITE, CREATE_ALWAYS, bytes);
}

bool ReplaceFileWhole(const std::string& path, const std::string& bytes) {
    // Placed beside the target, hence on the same volume, because the move below is not allowed to
    // fall back on copying.
    const std::string fresh = path + ".tmp";
    if (!WriteWholeFile(fresh, bytes)) return false;
    if (Sys::MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    platform::DeletePath(fresh);
    return false;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return platform::MovePath(from, to);
}

int64_t FreeBytesAt(const std::string& path) { return platform::FreeBytes(path); }

bool CanWriteInto(const std::string& dir) {
    // One name for every probe: a probe file that could not be removed is taken again by
    // the next probe rather than joined by another.
    const std::string path = dir + kProbeFileName;
    OwnedFile file(Sys::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    // A full drive still lets a file be created; the write is what it refuses.
    const bool wrote = WriteAll(file.get(), std::string(1, '\0'));
    file.Close();
    // The removal comes first in the condition so that it happens even when the write failed.
    return RemoveFile(path) && wrote;
}

// When a read fails midway, `bytes` keeps what was read up to then; an empty file gives true and
// empty `bytes`.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    OwnedFile file(Sys::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    char block[65536];
    for (;;) {
        DWORD got = 0;
        if (!Sys::ReadFile(file.get(), block, sizeof block, &got, nullptr)) return false;
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) return true;
        bytes.append(block, got);
    }
}

bool SetFileLength(const std::string& path, uint64_t length) {
    OwnedFile file(Sys::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    // Moving the pointer past the end does not change the file; SetEndOfFile then sets the length
    // to where the pointer stands, so it must come second.
    const bool set = platform::HostSys::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
                     platform::HostSys::SetEndOfFile(file.get());
    const bool closed = file.Close();
    return set && closed;
}

bool RemoveFile(const std::string& path) {
    // Deleting a file that is already missing fails, hence the second look, which counts that as
    // success.
    return platform::DeletePath(path) || !platform::IsExistingFile(path);
}

bool FullPath(const std::string& path, std::string& full) {
    char buffer[MAX_PATH];
    const DWORD n = platform::HostSys::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    // On success the count excludes the closing null; when the buffer is too small it is the size
    // needed, null included. With 260 bytes, 259 characters still fit, and `full` is untouched on
    // failure.
    if (n == 0 || n >= sizeof buffer) return false;
    full.assign(buffer, n);
    return true;
}

}  // namespace carry::host
