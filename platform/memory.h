// A block of memory that may fail to be allocated, owned.
#pragma once
#include <cstddef>

namespace carry::platform {

class Buffer {
public:
    Buffer() = default;
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    // Allocates `size` bytes from the process heap; the result is empty on failure.
    static Buffer Allocate(size_t size);
    explicit operator bool() const { return data_ != nullptr; }
    char* data() const { return static_cast<char*>(data_); }
    size_t size() const { return size_; }
    void Release();

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace carry::platform
