// An open file, owned: closed when the owner goes, on every path.
#pragma once
#include <cstdint>
#include <string>

namespace carry::platform {

enum class Access : uint8_t { None, Read, Write, ReadWrite };

// Sharing granted to other openers while this handle is open; combine with |.
enum Share : uint32_t { ShareNone = 0, ShareRead = 1, ShareWrite = 2, ShareDelete = 4 };

enum class Disposition : uint8_t {
    OpenExisting,  // fails when the file is missing
    CreateNew,     // fails when a file of that path exists
    CreateAlways,  // creates, or truncates an existing file
};

// A moment as the file system stores it: 100-nanosecond ticks since 1601, UTC.
struct FileTime {
    uint64_t ticks = 0;
};

// True when a local MS-DOS date-time names a real moment: a month 1-12, a day that the
// month has, hours below 24, minutes and seconds below 60. A zero date-time names none.
bool IsValidDosDateTime(uint32_t dosDateTime);
// The UTC file time of a local MS-DOS date-time; false when the system refuses it.
bool FileTimeFromDos(uint32_t dosDateTime, FileTime& time);
// The local MS-DOS date-time of a UTC file time (odd seconds drop); false when the system
// refuses it.
bool DosFromFileTime(const FileTime& time, uint32_t& dosDateTime);

class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Opens `path` as given (ANSI). On failure the result is not open and Error() holds
    // the system's error code.
    static File Open(const std::string& path, Access access, uint32_t share,
                     Disposition disposition);
    // The same with delete access as well, so that the file can be deleted through the
    // handle (MarkForDeletion).
    static File OpenWithDelete(const std::string& path, Access access, uint32_t share,
                               Disposition disposition);

    bool IsOpen() const { return handle_ != nullptr; }
    // Error code of the most recent failed call on this object.
    uint32_t Error() const { return error_; }

    // Reads up to `size` bytes; `got` is 0 at the end of the file. False on a failed read.
    bool Read(void* buffer, uint32_t size, uint32_t& got);
    // Writes `size` bytes; true only when all of them were stored.
    bool Write(const void* buffer, uint32_t size);
    // Low 32 bits of the size, as GetFileSize answers them (0xFFFFFFFF on failure).
    uint32_t Size32();
    // The whole size; false when the system cannot tell it.
    bool Size64(uint64_t& size);
    // Sets the last-write time from a local MS-DOS date-time; creation and access
    // times are left as they are.
    bool SetLastWriteDos(uint32_t dosDateTime);
    // Last-write time as a local MS-DOS date-time.
    bool LastWriteDos(uint32_t& dosDateTime);
    // Last-write time as the file system stores it, and setting it so.
    bool LastWrite(FileTime& time);
    bool SetLastWrite(const FileTime& time);
    // Marks the file to be deleted when its last handle closes (true), or takes the mark
    // back (false). Needs a handle opened with delete access. A file that its process
    // leaves marked, even by dying, is deleted by the system.
    bool MarkForDeletion(bool remove);
    // Gives the open file the name `path` (ANSI, a whole path on the same volume), never
    // replacing a file that holds it. Needs a handle opened with delete access; fails at
    // once when either directory refuses the change.
    bool RenameTo(const std::string& path);
    // Writes what the system still holds in its caches for this file to the disk.
    bool Flush();
    // Moves the file position back to the start.
    bool Rewind();
    // The last-write time and the change time (moved by every write and every change of
    // the file's dates or attributes; no program can set it back), as the file system's
    // basic information of the open file gives them.
    bool WriteAndChangeTimes(FileTime& lastWrite, FileTime& change);
    // The file's own name, the last part of its normalized path (its long name, in the
    // case it has on disk, whatever name or case it was opened by); false when the system
    // cannot tell it or the code page cannot hold it.
    bool OwnName(std::string& name);
    // The latest of the open file's creation, last-write and change times: the last moment
    // that its dates show anything done to it (a write, a date set, a rename). A time that
    // the file system does not keep counts as none.
    bool LastActivity(FileTime& latest);
    // The volume and file number that identify the file; false when they cannot be read.
    bool Identity(uint64_t& volume, uint64_t& index);
    // Closes now; false when the close failed. A closed object may be closed again.
    bool Close();

private:
    static File OpenAs(const std::string& path, Access access, uint32_t share,
                       Disposition disposition, bool withDelete);

    void* handle_ = nullptr;
    uint32_t error_ = 0;
};

}  // namespace carry::platform
