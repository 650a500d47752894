#include "platform/version_info.h"

#include <cstdio>

#include "platform/win.h"
// The lean <windows.h> leaves the version API out.
#include <winver.h>

// The version API lives in version.dll, not in kernel32: it stays out of the system-call
// table, which the DLL links, so that the DLL never imports version.dll.
namespace carry::platform {
namespace {

std::array<uint16_t, 4> Parts(DWORD most, DWORD least) {
    return {static_cast<uint16_t>(most >> 16), static_cast<uint16_t>(most & 0xFFFF),
            static_cast<uint16_t>(least >> 16), static_cast<uint16_t>(least & 0xFFFF)};
}

}  // namespace

VersionResource::VersionResource(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return;
    std::vector<uint8_t> data(size);
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return;

    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(data.data(), "\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO))
        return;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature != 0xFEEF04BD) return;
    fileVersion_ = Parts(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    productVersion_ = Parts(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    fileType_ = fixed->dwFileType;

    // Each translation is a language word followed by a code page word.
    if (::VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) &&
        length >= 4) {
        const auto* words = static_cast<const WORD*>(value);
        char text[9];
        std::snprintf(text, sizeof text, "%04X%04X", words[0], words[1]);
        translation_ = text;
    }
    data_ = std::move(data);
}

std::optional<std::string> VersionResource::Text(const std::string& name) const {
    if (data_.empty() || translation_.empty()) return std::nullopt;
    const std::string key = "\\StringFileInfo\\" + translation_ + "\\" + name;
    void* value = nullptr;
    UINT length = 0;
    // VerQueryValueA wants a writable block; the copy keeps this object unchanged.
    std::vector<uint8_t> block = data_;
    if (!::VerQueryValueA(block.data(), key.c_str(), &value, &length) || value == nullptr)
        return std::nullopt;
    // The length counts the terminating zero when there is one.
    std::string text(static_cast<const char*>(value), length);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace carry::platform
