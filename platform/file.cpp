/*
 * Owns one Win32 file handle and offers opening, reading, writing, times, renaming, deletion and
 * identity on it. Opening ends in OpenAs, which hands back an object even on failure, then with a
 * null handle_ and the system's code in error_. Later calls go through the Sys layer, report
 * success as their return value and copy the last error into error_ before anything else can
 * change it. Success does not clear error_, so it means something only right after a failure.
 * Close empties handle_, which makes it the one mark of ownership that moves and the destructor
 * rely on.
 */
#include "platform/file.h"

#include <utility>
#include <vector>

#include "platform/syscalls.h"
#include "platform/time_convert.h"

namespace carry::platform {

// The source is left with a null handle, so its destructor closes nothing; error_ is copied and
// stays in both.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(other.error_) {}

// The old handle is closed before the new one is taken, or it would leak. Without the self test,
// Close would empty handle_ and the file would be lost.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = other.error_;
    }
    return *this;
}

// A failed close goes unreported here. A caller that must know calls Close first; the destructor
// then finds a null handle and does nothing.
File::~File() {
    // Keep the caller's last error intact while closing.
    const DWORD saved = ::GetLastError();
    Close();
    ::SetLastError(saved);
}

namespace {

// Access::None adds no rights of its own, so with DELETE in extraAccess the handle can rename or
// delete the file but not read its data.
HANDLE OpenHandle(const std::string& path, Access access, uint32_t share,
                  Disposition disposition, DWORD extraAccess) {
    DWORD desired = extraAccess;
    switch (access) {
        case Access::None: break;
        case Access::Read: desired |= GENERIC_READ; break;
        case Access::Write: desired |= GENERIC_WRITE; break;
        case Access::ReadWrite: desired |= GENERIC_READ | GENERIC_WRITE; break;
    }
    // Zero shares nothing: other opens of the file fail until this handle is closed.
    DWORD shareMode = 0;
    if (share & ShareRead) shareMode |= FILE_SHARE_READ;
    if (share & ShareWrite) shareMode |= FILE_SHARE_WRITE;
    if (share & ShareDelete) shareMode |= FILE_SHARE_DELETE;
    DWORD create = OPEN_EXISTING;
    switch (disposition) {
        case Disposition::OpenExisting: create = OPEN_EXISTING; break;
        case Disposition::CreateNew: create = CREATE_NEW; break;
        // Empties a file that already exists, where CREATE_NEW fails instead.
        case Disposition::CreateAlways: create = CREATE_ALWAYS; break;
    }
    return Sys::CreateFileA(path.c_str(), desired, shareMode, nullptr, create,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The high word is the date (7 bits year, 4 month, 5 day), the low word the time (5 bits hour, 6
// minute, 5 second). 0x585D0000 has year field 44, month 2, day 29: 29 February 2024, valid.
// 0x5A5D0000 is the same day in 2025 and is refused.
bool IsValidDosDateTime(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16;
    const uint32_t year = 1980 + (date >> 9);
    const uint32_t month = (date >> 5) & 0xF;
    const uint32_t day = date & 0x1F;
    const uint32_t hour = (dosDateTime >> 11) & 0x1F;
    const uint32_t minute = (dosDateTime >> 5) & 0x3F;
    // Stored in steps of two seconds: a field of 29 means 58 and passes, 30 means 60 and is
    // refused below.
    const uint32_t second = (dosDateTime & 0x1F) * 2;
    // Must come before the table lookup: the four-bit month can be 0 or 13 to 15, which would
    // index outside kDays.
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The year field reaches 2107, so the century rule matters: 2100 is not a leap year.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const uint32_t days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= days && hour < 24 && minute < 60 && second < 60;
}

bool FileTimeFromDos(uint32_t dosDateTime, FileTime& time) {
    FILETIME utc;
    if (!DosToUtcFileTime(dosDateTime, utc)) return false;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    time.ticks = (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    return true;
}

bool DosFromFileTime(const FileTime& time, uint32_t& dosDateTime) {
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(time.ticks);
    utc.dwHighDateTime = static_cast<DWORD>(time.ticks >> 32);
    return UtcFileTimeToDos(utc, dosDateTime);
}

File File::Open(const std::string& path, Access access, uint32_t share,
                Disposition disposition) {
    return OpenAs(path, access, share, disposition, false);
}

// The DELETE right is what MarkForDeletion and RenameTo need from the system; a handle from Open
// does not ask for it.
File File::OpenWithDelete(const std::string& path, Access access, uint32_t share,
                          Disposition disposition) {
    return OpenAs(path, access, share, disposition, true);
}

File File::OpenAs(const std::string& path, Access access, uint32_t share,
                  Disposition disposition, bool withDelete) {
    File file;
    HANDLE h = OpenHandle(path, access, share, disposition, withDelete ? DELETE : 0);
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null. Leaving handle_ null in that
    // case lets Close test for one value only.
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        file.error_ = ::GetLastError();
        return file;
    }
    file.handle_ = h;
    return file;
}

// At the end of a file the call succeeds with `got` at 0, so callers detect the end by the count,
// not by the result. `got` is 0 after a failure too.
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
    // WriteFile can succeed with a short count and then sets no error, so one is supplied here.
    // Comparing with `size`, not `ask`, makes a shortened request count as short as well. The
    // bytes that were stored stay in the file.
    if (n != size) {
        error_ = ERROR_DISK_FULL;
        return false;
    }
    return true;
}

// INVALID_FILE_SIZE is the failure answer; Size64 can tell that value from a real size.
uint32_t File::Size32() {
    const DWORD size = Sys::GetFileSize(static_cast<HANDLE>(handle_), nullptr);
    if (size == INVALID_FILE_SIZE) error_ = ::GetLastError();
    return size;
}

bool File::Size64(uint64_t& size) {
    DWORD high = 0;
    ::SetLastError(NO_ERROR);
    const DWORD low = Sys::GetFileSize(static_cast<HANDLE>(handle_), &high);
    // A low half of 0xFFFFFFFF can be genuine: a file of 0x1FFFFFFFF bytes gives high 1 and that
    // low half. Only the last error, cleared before the call, separates this from a failure.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) {
        error_ = ::GetLastError();
        return false;
    }
    size = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool File::SetLastWriteDos(uint32_t dosDateTime) {
    FILETIME utc;
    if (!DosToUtcFileTime(dosDateTime, utc)) {
        error_ = ::GetLastError();
        return false;
    }
    // The null pointers leave the creation and access times as they are.
    if (!Sys::SetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &utc)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

bool File::LastWriteDos(uint32_t& dosDateTime) {
    FILETIME written;
    // The conversion runs only if the time was read, so the last error belongs to whichever step
    // failed.
    if (!Sys::GetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &written) ||
        !UtcFileTimeToDos(written, dosDateTime)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

// Keeps the full 100 ns resolution, which the two-second steps of LastWriteDos cannot.
bool File::LastWrite(FileTime& time) {
    FILETIME written;
    if (!Sys::GetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &written)) {
        error_ = ::GetLastError();
        return false;
    }
    time.ticks = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return true;
}

bool File::SetLastWrite(const FileTime& time) {
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(time.ticks);
    written.dwHighDateTime = static_cast<DWORD>(time.ticks >> 32);
    if (!Sys::SetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &written)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

// The file goes away when its last handle closes, not at this call; until then, passing false
// takes the mark back.
bool File::MarkForDeletion(bool remove) {
    FILE_DISPOSITION_INFO info;
    info.DeleteFile = remove ? TRUE : FALSE;
    if (!Sys::SetFileInformationByHandle(static_cast<HANDLE>(handle_), FileDispositionInfo,
                                         &info, sizeof info)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

bool File::RenameTo(const std::string& path) {
    // The first pass only measures. The length is given explicitly, so no closing zero is counted,
    // and an empty path fails here because the system refuses a zero length.
    const int length = Sys::MultiByteToWideChar(CP_ACP, 0, path.data(),
                                                static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) {
        error_ = ::GetLastError();
        return false;
    }
    // The structure ends with the name; the buffer holds both, and a closing zero.
    const size_t bytes = sizeof(FILE_RENAME_INFO) + static_cast<size_t>(length) * sizeof(WCHAR);
    std::vector<unsigned char> buffer(bytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // An existing file at the new path makes the rename fail instead of being replaced.
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    // Counted in bytes without the closing zero: a name of 5 characters gives 10.
    info->FileNameLength = static_cast<DWORD>(length * sizeof(WCHAR));
    if (Sys::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                 info->FileName, length) != length ||
        !Sys::SetFileInformationByHandle(static_cast<HANDLE>(handle_), FileRenameInfo, info,
                                         static_cast<DWORD>(bytes))) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

bool File::Flush() {
    if (!Sys::FlushFileBuffers(static_cast<HANDLE>(handle_))) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

bool File::Rewind() {
    ::SetLastError(NO_ERROR);
    const DWORD at = Sys::SetFilePointer(static_cast<HANDLE>(handle_), 0, nullptr, FILE_BEGIN);
    if (at == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

// The change time also moves when only metadata changes, and SetLastWrite has no means to set it
// back as it can the last write time.
bool File::WriteAndChangeTimes(FileTime& lastWrite, FileTime& change) {
    FILE_BASIC_INFO info;
    if (!Sys::GetFileInformationByHandleEx(static_cast<HANDLE>(handle_), FileBasicInfo, &info,
                                           sizeof info)) {
        error_ = ::GetLastError();
        return false;
    }
    lastWrite.ticks = static_cast<uint64_t>(info.LastWriteTime.QuadPart);
    change.ticks = static_cast<uint64_t>(info.ChangeTime.QuadPart);
    return true;
}

bool File::OwnName(std::string& name) {
    // The path as the file system holds it (normalized: long names, the case on disk),
    // not as it was opened, from the volume's root.
    WCHAR path[1024];
    const DWORD got = Sys::GetFinalPathNameByHandleW(static_cast<HANDLE>(handle_), path,
                                                      1024, FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
    // On success the count leaves out the closing zero; when the buffer is too small it is the
    // size needed, hence the test against 1024.
    if (got == 0 || got >= 1024) {
        error_ = got == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return false;
    }
    // Walks back to just after the last backslash: for \dir\a.txt, got is 10, start stops at 5 and
    // the name has 5 characters.
    int start = static_cast<int>(got);
    while (start > 0 && path[start - 1] != L'\\') --start;
    const int length = static_cast<int>(got) - start;
    if (length <= 0) return false;
    char ansi[1024];
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a character missing from the code page could silently become a
    // lookalike, and the name could then mean another file. With it, `lossy` is set and the name
    // is refused.
    const int n = Sys::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path + start, length,
                                           ansi, sizeof ansi, nullptr, &lossy);
    if (n <= 0 || lossy) {
        error_ = n <= 0 ? ::GetLastError() : ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    // The converted text has no closing zero, so the count must set the length.
    name.assign(ansi, static_cast<size_t>(n));
    return true;
}

// The access time is left out, so reading a file does not count as activity. Times that are zero
// or negative are skipped; if all three are, the answer is 0 and still a success.
bool File::LastActivity(FileTime& latest) {
    FILE_BASIC_INFO info;
    if (!Sys::GetFileInformationByHandleEx(static_cast<HANDLE>(handle_), FileBasicInfo, &info,
                                           sizeof info)) {
        error_ = ::GetLastError();
        return false;
    }
    latest.ticks = 0;
    for (const LARGE_INTEGER& t : {info.CreationTime, info.LastWriteTime, info.ChangeTime})
        if (t.QuadPart > 0 && static_cast<uint64_t>(t.QuadPart) > latest.ticks)
            latest.ticks = static_cast<uint64_t>(t.QuadPart);
    return true;
}

// Two open handles that give the same pair refer to the same file, whatever paths they were opened
// by.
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
    // handle_ is emptied before the call, so even a failed close is never repeated; by then the
    // system may have given the same handle value to another object.
    HANDLE h = static_cast<HANDLE>(std::exchange(handle_, nullptr));
    if (!CloseHandleReal(h)) {
        error_ = ::GetLastError();
        return false;
    }
    return true;
}

}  // namespace carry::platform
