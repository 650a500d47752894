// What the console host asks of the file system beyond the library: real sizes, directory
// creation, and writing its own text files (the log, the reason of a quarantined file).
// Paths are ANSI text passed to the system as given.
#pragma once
#include <cstdint>
#include <string>

namespace carry::host {

// The file's full 64-bit size; false when the path names no file the system can query.
bool RealFileSize(const std::string& path, uint64_t& size);
// The file's last-write time (UTC, 100-ns units since 1601, as FileTimeNow gives the
// clock); false when the path names no file the system can query.
bool FileLastWrite(const std::string& path, uint64_t& lastWrite);
// True when the path names an existing directory.
bool IsDirectoryPath(const std::string& path);
// True when the path names an existing file (not a directory).
bool IsFilePath(const std::string& path);
// Creates the directory and any missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& dir);
// Appends `bytes` to the file, creating it when missing; true when all were stored.
// Other programs may read, append to, rename and delete the file meanwhile. A file that
// this call created is removed when the bytes could not all be stored; one that was
// there keeps what it had, and may keep part of `bytes` after it.
bool AppendToFile(const std::string& path, const std::string& bytes);
// Writes `bytes` as the whole content of the file, replacing one of that path; true when
// all were stored. Nothing is left half-written: when the file opened but the bytes could
// not all be stored, it is removed (one it replaced is gone too); one that cannot be
// opened stays as it was.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Writes `bytes` as the whole content of the file by writing PATH.tmp and renaming it over
// the file, so that a reader sees the old content or the new, never part of one; true
// when the new content is in place. On failure the old file stays and no PATH.tmp is left.
bool ReplaceFileWhole(const std::string& path, const std::string& bytes);
// Renames a file; fails, touching nothing, when a file of the new path exists.
bool RenameFile(const std::string& from, const std::string& to);
// Bytes available to the caller on the volume that holds `path` (a directory or a drive
// root); -1 when the system cannot tell.
int64_t FreeBytesAt(const std::string& path);
// The name of the file that CanWriteInto creates and removes.
inline constexpr char kProbeFileName[] = ".carry-probe.tmp";
// True when a file can be created in the directory `dir` (with its trailing backslash),
// a byte written to it, and the file removed again (named kProbeFileName).
bool CanWriteInto(const std::string& dir);
// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Gives an existing file the length `length`, cutting it or extending it (with zeros, and
// sparse where the file system allows); for making large files cheaply in tests.
bool SetFileLength(const std::string& path, uint64_t length);
// Deletes a file; true when none of that path is left.
bool RemoveFile(const std::string& path);
// The full path of `path` (taken from the current directory when relative); false when
// the system cannot make one.
bool FullPath(const std::string& path, std::string& full);

}  // namespace carry::host
