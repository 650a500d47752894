// Owners of the host layer's handles, so that each is released on every path (a thrown
// allocation failure included).
#pragma once
#include "platform/host/host_syscalls.h"

namespace carry::host {

// A file handle, closed when the owner goes; Close() reports whether the close worked.
class OwnedFile {
public:
    explicit OwnedFile(HANDLE handle) : handle_(handle) {}
    ~OwnedFile() { Close(); }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Hands the handle over to the caller, who closes it.
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool Close() {
        if (!IsOpen()) return true;
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return platform::CloseHandleReal(handle) != FALSE;
    }

private:
    HANDLE handle_;
};

// A listing handle of FindFirstFileW, closed with FindClose when the owner goes.
class OwnedFind {
public:
    explicit OwnedFind(HANDLE handle) : handle_(handle) {}
    ~OwnedFind() {
        if (IsOpen()) platform::Sys::FindClose(handle_);
    }
    OwnedFind(const OwnedFind&) = delete;
    OwnedFind& operator=(const OwnedFind&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// A handle of the service control manager or of one service, closed when the owner goes.
class OwnedServiceHandle {
public:
    explicit OwnedServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~OwnedServiceHandle() {
        if (handle_ != nullptr) platform::HostSys::CloseServiceHandle(handle_);
    }
    OwnedServiceHandle(const OwnedServiceHandle&) = delete;
    OwnedServiceHandle& operator=(const OwnedServiceHandle&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    SC_HANDLE get() const { return handle_; }

private:
    SC_HANDLE handle_;
};

}  // namespace carry::host
