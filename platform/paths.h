// Whole-path services: attributes, existence, delete, move, directory creation.
// Paths are ANSI text passed to the system exactly as given.
#pragma once
#include <cstdint>
#include <string>

namespace carry::platform {

class File;

inline constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;
inline constexpr uint32_t kDirectoryAttribute = 0x10u;
inline constexpr uint32_t kReadOnlyAttribute = 0x01u;
// System error codes that callers outside platform/ tell apart.
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorAlreadyExists = 183;

// The path's attributes, or kNoAttributes when the query fails.
uint32_t Attributes(const std::string& path);
// True when the path names an existing directory.
bool IsDirectory(const std::string& path);
// True only when the path names an existing file (not a directory).
bool IsExistingFile(const std::string& path);
// Sets or clears the read-only attribute of a file.
bool SetReadOnly(const std::string& path, bool readOnly);
// Deletes a file.
bool DeletePath(const std::string& path);
// Renames a file; fails when a file of the new path exists.
bool MovePath(const std::string& from, const std::string& to);
// Renames a closed file into place: never replaces a file of the new path, and asks the
// system to finish the rename on the disk before it answers. `error` receives the
// system's code of a failure.
bool PlacePath(const std::string& from, const std::string& to, uint32_t& error);

// What one open of a path finds there.
enum class Probe { Missing, File, Unopenable, Directory };
// Opens `path` once for reading with every sharing allowed and tells what stands there;
// for a file, its whole size and its last-write time (local MS-DOS date-time, 0 when it
// has none). A name that is not there costs this one look-up; only an open that fails
// for another reason asks the attributes as well.
Probe ProbePath(const std::string& path, uint64_t& size, uint32_t& dosDateTime);
// Creates one directory; its parent must exist.
bool MakeDirectory(const std::string& path);
// Removes an empty directory.
bool RemoveDirectoryPath(const std::string& path);
// Last-write time of the file at `path` as a local MS-DOS date-time; false for a
// missing path and for a directory.
bool LastWriteDosOf(const std::string& path, uint32_t& dosDateTime);
// The size (low 32 bits) and the last-write time (local MS-DOS date-time, 0 when it has
// none) of the file at `path`, opened for reading with every sharing allowed; false for a
// missing path, a directory, or a file that cannot be opened so (one that another program
// holds exclusively, or one marked to be deleted).
bool SizeAndDateOf(const std::string& path, uint32_t& size, uint32_t& dosDateTime);
// True only when it is certain that `b` does not name the file at `a`: no file stands
// at `b`, or both files were opened and their identities (volume and file number)
// differ. Any doubt (a file that cannot be opened or asked) answers false, so a caller
// that spares a file unless this answers true never touches the file at `a` by mistake.
bool DistinctFiles(const std::string& a, const std::string& b);
// True only when `path` was opened and names the file that `file` holds open (opened
// without access rights, so a file held with no sharing answers too).
bool IsOpenFileAt(File& file, const std::string& path);
// The calling thread's last error code.
uint32_t LastErrorCode();

}  // namespace carry::platform
