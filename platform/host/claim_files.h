// What carry's claims ask of the file system: a file made by one creator only, read back
// with its last-write time, and rewritten in place so that its time moves on; and who this
// host is. Paths are ANSI text passed to the system as given.
#pragma once
#include <cstdint>
#include <string>

namespace carry::host {

enum class CreateNew {
    Created,  // the file is new and holds the bytes
    Taken,    // a file or directory of that name was there already; nothing changed
    Failed,   // the system refused otherwise (see `error`); no file of this call is left
};
// Creates `path` only when nothing of that name exists (one creator wins, on any file
// server: the existence test and the creation are one request) and writes `bytes` into
// it. `error` receives the system's code of a failure.
CreateNew CreateNewFile(const std::string& path, const std::string& bytes, uint32_t& error);

// A file that CreateHeld made, held open and marked for deletion: closing it deletes it,
// and so does the system (a file server: once it sees the connection gone) when the
// process dies. Moved, never copied.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(HeldFile&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    HeldFile& operator=(HeldFile&& other) noexcept;
    ~HeldFile() { Close(); }

    bool IsOpen() const { return handle_ != nullptr; }
    // Writes `bytes` over the file's start again and flushes them, so that its last-write
    // time moves to now (the file system's clock: a server's once the write reaches it).
    bool Rewrite(const std::string& bytes);
    // Closes the file, which deletes it.
    void Close();
    // Takes the deletion mark off, then closes: the file stays.
    void CloseKeeping();

private:
    friend CreateNew CreateHeld(const std::string&, const std::string&, HeldFile&, uint32_t&);
    void* handle_ = nullptr;
};
// As CreateNewFile, keeping the new file open in `held` and marked for deletion.
CreateNew CreateHeld(const std::string& path, const std::string& bytes, HeldFile& held,
                     uint32_t& error);

// The whole content of a small file and its last-write time (UTC file time), read through
// one open; false when it cannot be opened or read (gone, a directory, a file that a
// Windows server is deleting).
bool ReadStampedFile(const std::string& path, std::string& bytes, uint64_t& lastWrite);
// The computer's name, or "?" when the system does not tell it.
std::string MachineName();
// The identifier of this process.
uint32_t ProcessId();

}  // namespace carry::host
