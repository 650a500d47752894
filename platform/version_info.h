// The version resource of a program or DLL on disk, read through the system's version
// API (version.dll: only programs that call this link it, never the DLL).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace carry::platform {

class VersionResource {
public:
    // Reads the resource of the file at `path`; found() is false when it has none.
    explicit VersionResource(const std::string& path);
    bool found() const { return !data_.empty(); }

    // FILEVERSION and PRODUCTVERSION, most significant part first.
    std::array<uint16_t, 4> FileVersion() const { return fileVersion_; }
    std::array<uint16_t, 4> ProductVersion() const { return productVersion_; }
    // FILETYPE: 1 for a program, 2 for a DLL.
    uint32_t FileType() const { return fileType_; }
    // The language and code page of the first translation, as "040904B0".
    const std::string& Translation() const { return translation_; }
    // The value of `name` ("ProductName", ...) in the first translation's strings.
    std::optional<std::string> Text(const std::string& name) const;

private:
    std::vector<uint8_t> data_;
    std::array<uint16_t, 4> fileVersion_{};
    std::array<uint16_t, 4> productVersion_{};
    uint32_t fileType_ = 0;
    std::string translation_;
};

}  // namespace carry::platform
