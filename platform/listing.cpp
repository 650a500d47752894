/*
 * Walks a directory search one entry ahead: the constructor fetches the first match, and each call
 * of Next hands out the held entry, then fetches its successor.
 */
#include "platform/listing.h"

#include "platform/syscalls.h"
#include "platform/time_convert.h"

namespace carry::platform {

struct DirListing::Pending {
    WIN32_FIND_DATAA data;
};

DirListing::DirListing(const std::string& pattern) : pending_(std::make_unique<Pending>()) {
    HANDLE h = Sys::FindFirstFileA(pattern.c_str(), &pending_->data);
    // On failure handle_ stays null, so the destructor has nothing to close.
    if (h != INVALID_HANDLE_VALUE) {
        handle_ = h;
        havePending_ = true;
    }
}

DirListing::~DirListing() {
    if (handle_ != nullptr) Sys::FindClose(static_cast<HANDLE>(handle_));
}

bool DirListing::Next(DirEntry& entry) {
    if (!havePending_) return false;
    const WIN32_FIND_DATAA& d = pending_->data;
    entry.name = d.cFileName;
    entry.size = d.nFileSizeLow;
    entry.attributes = d.dwFileAttributes;
    uint32_t dos = 0;
    entry.dosTime = UtcFileTimeToDos(d.ftLastWriteTime, dos) ? dos : 0;
    // Must come after the copies above, since it overwrites the buffer that `d` refers to.
    havePending_ = Sys::FindNextFileA(static_cast<HANDLE>(handle_), &pending_->data) != FALSE;
    return true;
}

}  // namespace carry::platform
