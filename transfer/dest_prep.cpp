#include "transfer/dest_prep.h"

#include "fileops/queries.h"
#include "frame/messages.h"
#include "platform/disk.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace carry {
namespace {

// The text up to and including its last backslash or colon; empty when it has neither.
std::string DirectoryPart(const std::string& path) {
    const size_t last = path.find_last_of("\\:");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// The first and last character of the counting range that `c` belongs to; false for a
// character that does not count. Besides digits and Latin letters, the Cyrillic capitals
// and small letters of code page 1251 (0xC0-0xDF, 0xE0-0xFF) count as ranges of their
// own; Ё and ё lie outside them and never change.
bool RangeOf(char c, unsigned char& first, unsigned char& last) {
    static constexpr struct { unsigned char first, last; } kRanges[] = {
        {'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {0xC0, 0xDF}, {0xE0, 0xFF},
    };
    const auto u = static_cast<unsigned char>(c);
    for (const auto& r : kRanges) {
        if (u >= r.first && u <= r.last) {
            first = r.first;
            last = r.last;
            return true;
        }
    }
    return false;
}

// Advances `name` to its next variant; false when the leftmost counting position
// carries or no position counts.
bool NextVariant(std::string& name) {
    for (size_t i = name.size(); i-- > 0;) {
        unsigned char first, last;
        if (!RangeOf(name[i], first, last)) continue;
        const auto u = static_cast<unsigned char>(name[i]);
        if (u != last) {
            name[i] = static_cast<char>(u + 1);
            return true;
        }
        name[i] = static_cast<char>(first);
    }
    return false;
}

}  // namespace

bool CheckFreeSpace(TFileInstance& instance, const std::string& dir, int32_t size) {
    const std::string letter = platform::UpperAnsi(dir.substr(0, 1));
    const int64_t free = letter.empty() ? -1 : platform::FreeBytes(letter + ":\\");
    const int64_t need = static_cast<int64_t>(static_cast<uint32_t>(size)) + FreeSpaceReserve;
    if (free > need) return true;
    instance.LastError =
        msg::FreeSpaceLead + dir + msg::FreeSpaceDrive + letter + msg::FreeSpaceTail;
    return false;
}

std::string GetDestPrefix(TFileInstance& instance, const std::string& dir,
                          const std::string& name, bool keepDuplicates) {
    return GetDestPrefixFor(instance, dir, keepDuplicates, FileExistsAt(dir + name));
}

std::string GetDestPrefixFor(TFileInstance& instance, const std::string& dir,
                             bool keepDuplicates, bool taken) {
    std::string prefix = dir;
    if (!keepDuplicates) {
        if (taken) {
            instance.LastError = msg::TargetExists;
            return {};
        }
        return prefix;
    }
    if (taken) prefix += DublFolder;
    if (!IsDirExists(DirectoryPart(prefix)) && !CreateDirPath(prefix)) {
        instance.LastError = msg::DublDirFailed;
        return {};
    }
    if (prefix.find(DublMarker) != std::string::npos) {
        prefix += ExtractDigits(platform::LongTimeNow());
        prefix += StampSeparator;
    }
    return prefix;
}

bool CreateDirPath(const std::string& path) {
    if (path.empty()) return false;
    std::string dir = path;
    if (dir.back() == '\\') dir.pop_back();
    if (dir.size() < 3) return true;
    if (IsDirExists(dir)) return true;
    const std::string parent = DirectoryPart(dir);
    if (parent == dir) return true;
    if (!CreateDirPath(parent)) return false;
    return platform::MakeDirectory(dir);
}

std::string ExtractDigits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

void MakeUniqueName(TFileInstance& instance, std::string& dir, std::string& name) {
    bool found = false;
    MakeUniqueName(instance, dir, name, nullptr, found);
}

void MakeUniqueName(TFileInstance& instance, std::string& dir, std::string& name,
                    const std::function<bool(const std::string&)>& delivered, bool& found) {
    found = false;
    const std::string givenDir = dir;
    const std::string givenName = name;
    std::string candidate = name;
    while (NextVariant(candidate)) {
        if (!FileExistsAt(dir + candidate)) {
            name = candidate;
            return;
        }
        if (delivered && delivered(dir + candidate)) {
            name = candidate;
            found = true;
            return;
        }
    }
    dir.clear();
    instance.LastError = msg::UniqueNameFailed + givenDir + givenName;
}

}  // namespace carry
