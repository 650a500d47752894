#include "transfer/temp_names.h"

#include <algorithm>
#include <cstdint>

#include "platform/file.h"
#include "platform/listing.h"
#include "platform/paths.h"

namespace carry {
namespace {

constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempDigits = 16;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The counter of this process's temporary names. The library runs on one thread at a
// time per instance, but instances may run on several threads at once.
uint32_t NextCounter() {
    static uint32_t counter = 0;
    return __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
}

void AppendHex(std::string& out, uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::string NewTempName() {
    std::string name;
    name.reserve(kTempDigits + kTempSuffix.size());
    AppendHex(name, platform::ProcessId());
    AppendHex(name, NextCounter());
    name.append(kTempSuffix);
    return name;
}

bool IsTempName(std::string_view name) {
    if (name.size() != kTempDigits + kTempSuffix.size()) return false;
    if (name.substr(kTempDigits) != kTempSuffix) return false;
    return std::all_of(name.begin(), name.begin() + kTempDigits, IsHexDigit);
}

void SweepLeftovers(TFileInstance& instance, const std::string& dir) {
    auto& swept = instance.SweptTempDirs;
    if (std::find(swept.begin(), swept.end(), dir) != swept.end()) return;
    swept.push_back(dir);
    std::string folder = dir;
    folder += TempFolder;
    platform::DirListing listing(folder + "*" + std::string(kTempSuffix));
    platform::DirEntry entry;
    while (listing.Next(entry)) {
        if (entry.IsDirectory() || !IsTempName(entry.name)) continue;
        // Held by a live transfer (no sharing) until its rename, the open fails and the
        // copy stays.
        platform::File leftover = platform::File::OpenWithDelete(
            folder + entry.name, platform::Access::None, platform::ShareNone,
            platform::Disposition::OpenExisting);
        if (leftover.IsOpen()) leftover.MarkForDeletion(true);
    }
}

}  // namespace carry
