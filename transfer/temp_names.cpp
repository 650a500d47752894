#include "transfer/temp_names.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/listing.h"
#include "platform/random.h"
#include "platform/system_clock.h"

namespace carry {
namespace {

constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempDigits = 16;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void AppendHex(std::string& out, uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

// True when a sweep of `dir` is due at `now`: never swept by this instance, swept at
// least LeftoverAge ago, or swept at a moment that the clock has since gone back behind.
// Records `now` as the directory's sweep when it is due, and forgets the directories not
// swept for LeftoverAge (a sweep is due for them anyway), so the list holds only those in
// use.
bool SweepDue(TFileInstance& instance, const std::string& dir, uint64_t now) {
    auto& swept = instance.SweptTempDirs;
    const auto found = std::find_if(swept.begin(), swept.end(),
                                    [&](const TSweptDir& s) { return s.Dir == dir; });
    if (found != swept.end() && now >= found->At && now - found->At < LeftoverAge)
        return false;
    std::erase_if(swept, [&](const TSweptDir& s) {
        return s.Dir == dir || (now >= s.At && now - s.At >= LeftoverAge);
    });
    swept.push_back(TSweptDir{dir, now});
    return true;
}

// True when the open file has shown no activity for LeftoverAge at `now`. A file whose
// times cannot be read, or that the clock puts in the future, is taken as live.
bool LongIdle(platform::File& file, uint64_t now) {
    platform::FileTime latest;
    if (!file.LastActivity(latest)) return false;
    return now >= latest.ticks && now - latest.ticks >= LeftoverAge;
}

}  // namespace

std::string NewTempName() {
    uint32_t random[2];
    if (!platform::SystemRandom(random, sizeof random)) return {};
    std::string name;
    name.reserve(kTempDigits + kTempSuffix.size());
    AppendHex(name, random[0]);
    AppendHex(name, random[1]);
    name.append(kTempSuffix);
    return name;
}

bool IsTempName(std::string_view name) {
    if (name.size() != kTempDigits + kTempSuffix.size()) return false;
    if (name.substr(kTempDigits) != kTempSuffix) return false;
    return std::all_of(name.begin(), name.begin() + kTempDigits, IsHexDigit);
}

void SweepLeftovers(TFileInstance& instance, const std::string& dir) {
    const uint64_t now = platform::SystemNow().ticks;
    if (!SweepDue(instance, dir, now)) return;
    std::string folder = dir;
    folder += TempFolder;
    platform::DirListing listing(folder + "*" + std::string(kTempSuffix));
    platform::DirEntry entry;
    while (listing.Next(entry)) {
        if (entry.IsDirectory() || !IsTempName(entry.name)) continue;
        // Held by a live transfer (no sharing) until its rename, the open fails and the
        // copy stays; where the server lets the open through, the copy's own recent
        // activity keeps it.
        platform::File leftover = platform::File::OpenWithDelete(
            folder + entry.name, platform::Access::None, platform::ShareNone,
            platform::Disposition::OpenExisting);
        if (leftover.IsOpen() && LongIdle(leftover, now)) leftover.MarkForDeletion(true);
    }
}

}  // namespace carry
