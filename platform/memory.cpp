/*
 * Owns at most one process-heap block per object; a move hands over pointer and size together and
 * leaves the source empty, so two objects never free the same block.
 */
#include "platform/memory.h"

#include <utility>

#include "platform/syscalls.h"

namespace carry::platform {

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        // The old block goes first, because overwriting data_ would leak it.
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Buffer::~Buffer() { Release(); }

Buffer Buffer::Allocate(size_t size) {
    Buffer b;
    HANDLE heap = Sys::GetProcessHeap();
    if (heap == nullptr) return b;
    // Flags of 0 leave the bytes uninitialised.
    b.data_ = Sys::HeapAlloc(heap, 0, size);
    if (b.data_ != nullptr) b.size_ = size;
    return b;
}

void Buffer::Release() {
    if (data_ == nullptr) return;
    Syscalls().HeapFree(Syscalls().GetProcessHeap(), 0, std::exchange(data_, nullptr));
    size_ = 0;
}

}  // namespace carry::platform
