// Test helpers: a scratch directory that removes itself, files with chosen content, a
// record builder, a child process that holds a file open, and the small drive.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "carrylib.h"
#include "platform/process.h"

namespace carry::test {

// A fresh directory under the temporary directory, removed with its contents (read-only
// files included) when the object goes. path() ends with a backslash.
class ScratchDir {
public:
    ScratchDir();
    // A scratch directory under `parent` (which must end with a backslash).
    explicit ScratchDir(const std::string& parent);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    // Creates a sub-directory and answers its path with a backslash.
    std::string MakeSubdir(const std::string& name) const;

private:
    std::string path_;
};

// Removes a directory tree; read-only files are made writable first.
void RemoveTree(const std::string& dirWithBackslash);

// Writes `bytes` to `path`, replacing any file there.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
// `size` pseudo-random bytes from `seed`.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);
// The whole content of a file; empty when it cannot be read.
std::vector<uint8_t> ReadAll(const std::string& path);
bool Exists(const std::string& path);
// Names of the files (not directories) in a directory, sorted by byte order.
std::vector<std::string> FileNames(const std::string& dirWithBackslash);

// A record naming `name` (cut to 30), with the size and time given.
TFileInfoRec MakeRec(const std::string& name, int32_t size, uint32_t time);
// A length-prefixed string of `text` (cut to 255).
CarryString Str(const std::string& text);
std::string Text(const CarryString& s);
// A local MS-DOS date-time.
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second);

// Another process that holds `path` open with the access and sharing it is given; it
// lets go when the object goes or Release() is called.
class FileHolder {
public:
    // access: "r", "w" or "rw"; share: any of "r", "w", "d", or "" for none.
    FileHolder(const std::string& path, const std::string& access, const std::string& share);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    // True once the child holds the file.
    bool holding() const { return holding_; }
    void Release();

private:
    std::string marker_;
    platform::ChildProcess child_;
    bool holding_ = false;
};

// True when a read-only file in `dir` refuses an open for writing, as on Windows; under
// Wine a root user may still write to it.
bool ReadOnlyEnforced(const ScratchDir& dir);
// The last-write time of a file as a local MS-DOS date-time; 0 when it has none.
uint32_t DateOf(const std::string& path);

// The root of the small drive that the test command maps to S:, or empty when there is
// none (the caller skips with the reason).
std::string SmallDrive();
// True when the Russian locale (code page 1251) is active.
bool RussianLocale();

}  // namespace carry::test
