/*
 * Asks about paths and changes what they name through the Sys:: gate, so a test can make these
 * calls fail. Plain checks read the attributes without an open, while sizes, times and identities
 * come from a File local to the function. When an open fails, ProbePath and DistinctFiles fall
 * back on the attributes to tell a directory from a file that will not open. Nothing is remembered
 * between calls, so an answer can be out of date as soon as it is given.
 */
#include "platform/paths.h"

#include "platform/file.h"
#include "platform/syscalls.h"

namespace carry::platform {

uint32_t Attributes(const std::string& path) { return Sys::GetFileAttributesA(path.c_str()); }

bool IsDirectory(const std::string& path) {
    const uint32_t a = Attributes(path);
    // kNoAttributes has every bit set, so without the first test a failed query would pass as a
    // directory (0xFFFFFFFF & 0x10 is 0x10).
    return a != kNoAttributes && (a & kDirectoryAttribute) != 0;
}

bool IsExistingFile(const std::string& path) {
    const uint32_t a = Attributes(path);
    return a != kNoAttributes && (a & kDirectoryAttribute) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
    uint32_t a = Attributes(path);
    if (a == kNoAttributes) return false;
    a = readOnly ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY);
    // Clearing the flag of a file whose only attribute is read-only (0x01) leaves 0, which is sent
    // as FILE_ATTRIBUTE_NORMAL, the system's value for no other attributes.
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    return Sys::SetFileAttributesA(path.c_str(), a) != FALSE;
}

bool DeletePath(const std::string& path) { return Sys::DeleteFileA(path.c_str()) != FALSE; }

bool MovePath(const std::string& from, const std::string& to) {
    return Sys::MoveFileExA(from.c_str(), to.c_str(), 0) != FALSE;
}

bool PlacePath(const std::string& from, const std::string& to, uint32_t& error) {
    if (Sys::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE) return true;
    // Read at once, before another system call can replace the thread's code.
    error = ::GetLastError();
    return false;
}

Probe ProbePath(const std::string& path, uint64_t& size, uint32_t& dosDateTime) {
    File file = File::Open(path, Access::Read, ShareRead | ShareWrite | ShareDelete,
                           Disposition::OpenExisting);
    if (!file.IsOpen()) {
        const uint32_t error = file.Error();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Probe::Missing;
        // The open also fails for a directory, so the attributes decide; if they cannot be read
        // either, the path counts as missing.
        const uint32_t a = Attributes(path);
        if (a == kNoAttributes) return Probe::Missing;
        return (a & kDirectoryAttribute) != 0 ? Probe::Directory : Probe::Unopenable;
    }
    if (!file.Size64(size)) return Probe::Unopenable;
    if (!file.LastWriteDos(dosDateTime)) dosDateTime = 0;
    return Probe::File;
}

bool MakeDirectory(const std::string& path) {
    return Sys::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool RemoveDirectoryPath(const std::string& path) {
    return Sys::RemoveDirectoryA(path.c_str()) != FALSE;
}

bool LastWriteDosOf(const std::string& path, uint32_t& dosDateTime) {
    // An open without access rights reads the times of a file that others hold open
    // exclusively; without backup semantics a directory does not open, so it answers none.
    File file = File::Open(path, Access::None, ShareRead | ShareWrite | ShareDelete,
                           Disposition::OpenExisting);
    if (!file.IsOpen()) return false;
    return file.LastWriteDos(dosDateTime);
}

bool SizeAndDateOf(const std::string& path, uint32_t& size, uint32_t& dosDateTime) {
    File file = File::Open(path, Access::Read, ShareRead | ShareWrite | ShareDelete,
                           Disposition::OpenExisting);
    if (!file.IsOpen()) return false;
    size = file.Size32();
    // 0xFFFFFFFF is also the true low half of some sizes, such as 0x1FFFFFFFF bytes, so only an
    // error code beside it means failure.
    if (size == INVALID_FILE_SIZE && file.Error() != NO_ERROR) return false;
    if (!file.LastWriteDos(dosDateTime)) dosDateTime = 0;
    return true;
}

bool DistinctFiles(const std::string& a, const std::string& b) {
    const uint32_t any = ShareRead | ShareWrite | ShareDelete;
    File fb = File::Open(b, Access::None, any, Disposition::OpenExisting);
    if (!fb.IsOpen()) {
        // Nothing there, or a directory: no file that could be the one at `a`.
        const uint32_t attributes = Attributes(b);
        if (attributes != kNoAttributes) return (attributes & kDirectoryAttribute) != 0;
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    File fa = File::Open(a, Access::None, any, Disposition::OpenExisting);
    uint64_t va = 0, ia = 0, vb = 0, ib = 0;
    // Both files are still open here, so neither number can pass to a new file during the
    // comparison. A failed open or query ends the chain with false.
    return fa.IsOpen() && fa.Identity(va, ia) && fb.Identity(vb, ib) && (va != vb || ia != ib);
}

bool IsOpenFileAt(File& file, const std::string& path) {
    File other = File::Open(path, Access::None, ShareRead | ShareWrite | ShareDelete,
                            Disposition::OpenExisting);
    uint64_t va = 0, ia = 0, vb = 0, ib = 0;
    // Both numbers must match, since files on different volumes can share a file number.
    return other.IsOpen() && file.Identity(va, ia) && other.Identity(vb, ib) && va == vb &&
           ia == ib;
}

uint32_t LastErrorCode() { return ::GetLastError(); }

}  // namespace carry::platform
