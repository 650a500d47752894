// A target file that a transfer creates: removed again unless the transfer commits, so a
// failed transfer leaves no empty, partial or undated copy behind.
#pragma once
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace carry {

class CreatedTarget {
public:
    CreatedTarget() = default;
    CreatedTarget(CreatedTarget&& other) noexcept;
    CreatedTarget& operator=(CreatedTarget&& other) noexcept;
    CreatedTarget(const CreatedTarget&) = delete;
    CreatedTarget& operator=(const CreatedTarget&) = delete;
    // Closes the file and, unless committed, deletes it.
    ~CreatedTarget();

    // Creates `path` for writing with no sharing. A final path is created only when no
    // file of that name exists (`replace` false); a staged copy replaces what is there.
    // On failure the result owns nothing and Error() holds the system's code.
    static CreatedTarget Create(const std::string& path, bool replace);

    bool IsOpen() const { return file_.IsOpen(); }
    uint32_t Error() const { return error_; }
    // True when the create failed because a file (not a directory) of that path exists.
    bool FailedAsTaken() const;
    platform::File& file() { return file_; }
    const std::string& path() const { return path_; }

    // The file now lives at `path` (it was moved there).
    void MovedTo(const std::string& path) { path_ = path; }
    // The file stays on disk from now on.
    void Commit() { owned_ = false; }

private:
    void Discard();

    platform::File file_;
    std::string path_;
    bool owned_ = false;
    uint32_t error_ = 0;
};

}  // namespace carry
