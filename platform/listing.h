// A directory listing by pattern, owned: the search is closed when the owner goes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace carry::platform {

struct DirEntry {
    std::string name;      // as stored on disk, full length
    uint32_t size = 0;     // low 32 bits
    uint32_t attributes = 0;
    uint32_t dosTime = 0;  // last write, local MS-DOS date-time (0 when not convertible)
    bool IsDirectory() const { return (attributes & 0x10u) != 0; }
};

class DirListing {
public:
    // Starts listing `pattern` (a directory followed by a mask with * and ?). A pattern
    // that matches nothing or that the system rejects gives no entries.
    explicit DirListing(const std::string& pattern);
    DirListing(const DirListing&) = delete;
    DirListing& operator=(const DirListing&) = delete;
    ~DirListing();

    // The next entry, directories included; false when there are no more.
    bool Next(DirEntry& entry);

private:
    struct Pending;  // the entry found but not yet handed out
    std::unique_ptr<Pending> pending_;
    void* handle_ = nullptr;
    bool havePending_ = false;
};

}  // namespace carry::platform
