// A file that a transfer creates: removed again unless the transfer keeps it.
#pragma once
#include <string>

#include "platform/file.h"

namespace carry {

class NewTarget {
public:
    NewTarget() = default;
    NewTarget(const NewTarget&) = delete;
    NewTarget& operator=(const NewTarget&) = delete;
    // Closes and deletes the file unless Keep() was called.
    ~NewTarget();

    // Creates `path` new and empty, for writing, shared with no one. Fails, touching
    // nothing, when any file of that path exists, so no file is ever replaced.
    bool Create(const std::string& path);
    platform::File& file() { return file_; }
    const std::string& path() const { return path_; }
    bool created() const { return created_; }
    // The file now lives at `path` (it was moved there).
    void MovedTo(const std::string& path) { path_ = path; }
    // Closes and deletes the file now.
    void Discard();
    // The file stays.
    void Keep() { created_ = false; }

private:
    platform::File file_;
    std::string path_;
    bool created_ = false;
};

}  // namespace carry
