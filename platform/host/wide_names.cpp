#include "platform/host/wide_names.h"

#include <set>

#include "platform/host/host_syscalls.h"
#include "platform/host/owned_handles.h"
#include "platform/host/write_all.h"
#include "platform/text.h"

namespace carry::host {
namespace {

using platform::HostSys::CreateFileW;
// The listing's calls are named in full: their WIN32_FIND_DATAW argument would make an
// unqualified call find the system's own function, past the seam.
namespace HostSys = platform::HostSys;
using platform::HostSys::MultiByteToWideChar;
using platform::HostSys::WideCharToMultiByte;

// `text` in UTF-16; false when the system does not convert it (empty text converts to
// empty).
bool ToWide(std::string_view text, UINT codePage, std::wstring& wide) {
    wide.clear();
    // The system call treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return true;
    // The first call only measures, the second converts. With an explicit length no terminator is
    // counted, so `n` is exactly the length of the result.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            n) == n)
        return true;
    wide.clear();
    return false;
}

// The path of `utf8Name` in `dir` (ANSI); false when either part does not convert. A
// part lost to a failed conversion would leave a path relative to the current directory.
bool WidePath(const std::string& dir, const std::string& utf8Name, std::wstring& path) {
    std::wstring name;
    // The parts are joined as they are, so `dir` must end with its own separator. `path` is usable
    // only on true.
    if (!ToWide(dir, CP_ACP, path) || !ToWide(utf8Name, CP_UTF8, name)) return false;
    path += name;
    return true;
}

// Gives empty text both for an empty name and for a failed conversion. The null default-character
// arguments are required for UTF-8.
std::string FromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

// The name in the ANSI code page, when the code page holds it exactly: no character
// replaced by a default or a look-alike, and the way back gives the same name. False
// (and `ansi` empty) otherwise.
bool ToAnsiExactly(const std::wstring& name, std::string& ansi) {
    ansi.clear();
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a look-alike could slip in unnoticed: in code page 1252 the
    // infinity sign would turn into "8". With it, such a character becomes the default one and
    // sets usedDefault.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(),
                                      static_cast<int>(name.size()), nullptr, 0, nullptr,
                                      &usedDefault);
    if (n <= 0 || usedDefault) return false;
    ansi.assign(static_cast<size_t>(n), '\0');
    const int wrote = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(),
                                          static_cast<int>(name.size()), ansi.data(), n, nullptr,
                                          &usedDefault);
    std::wstring back;
    // The way back is compared as well, so the ANSI form is accepted only if it leads to this very
    // name.
    if (wrote == n && !usedDefault && ToWide(ansi, CP_ACP, back) && back == name) return true;
    ansi.clear();
    return false;
}

}  // namespace

std::vector<ListedName> ListFileNames(const std::string& dir,
                                      const std::vector<std::string>& masks) {
    struct Found {
        std::wstring name;
        uint64_t size;
        uint64_t lastWrite;
    };
    std::vector<Found> found;
    std::set<std::wstring> seen;  // a name that several masks match is listed once
    std::wstring wideDir;
    if (!ToWide(dir, CP_ACP, wideDir)) return {};
    for (const std::string& mask : masks) {
        std::wstring wideMask;
        if (!ToWide(mask, CP_ACP, wideMask)) continue;
        WIN32_FIND_DATAW data{};
        const OwnedFind listing(HostSys::FindFirstFileW((wideDir + wideMask).c_str(), &data));
        if (!listing.IsOpen()) continue;
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring name = data.cFileName;
            if (seen.insert(name).second)
                found.push_back({name,
                                 (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                                 (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime});
        } while (HostSys::FindNextFileW(listing.get(), &data));
    }
    std::vector<ListedName> names;
    for (const Found& f : found) {
        ListedName listed;
        listed.utf8 = FromWide(f.name, CP_UTF8);
        listed.ansiHolds = ToAnsiExactly(f.name, listed.ansi);
        listed.size = f.size;
        listed.lastWrite = f.lastWrite;
        names.push_back(std::move(listed));
    }
    return names;
}

// The qualified name matters: unqualified, the call would come back to this function.
std::string UpperAnsi(std::string ansi) { return platform::UpperAnsi(std::move(ansi)); }

// An empty answer means either empty input or a failed conversion.
std::string AnsiToUtf8(std::string_view ansi) {
    std::wstring wide;
    return ToWide(ansi, CP_ACP, wide) ? FromWide(wide, CP_UTF8) : std::string();
}

bool Utf8ToWide(std::string_view utf8, std::wstring& wide) { return ToWide(utf8, CP_UTF8, wide); }

std::string WideToUtf8(const std::wstring& wide) { return FromWide(wide, CP_UTF8); }

bool Utf8ToAnsiExactly(std::string_view utf8, std::string& ansi) {
    std::wstring wide;
    ansi.clear();
    // Answered here because ToAnsiExactly refuses an empty name.
    if (utf8.empty()) return true;
    if (!ToWide(utf8, CP_UTF8, wide)) return false;
    return ToAnsiExactly(wide, ansi);
}

bool WriteFileNamedInUtf8(const std::string& dir, const std::string& utf8Name,
                          const std::string& bytes) {
    std::wstring path;
    if (!WidePath(dir, utf8Name, path)) return false;
    // CREATE_NEW fails when the name is taken, so no existing file is overwritten and the cleanup
    // below can only remove what this call made. Nobody else can open the file while it is
    // written, since no sharing is allowed.
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return false;
    const bool wrote = WriteAll(file.get(), bytes);
    // Closed before the delete, which the unshared handle would otherwise block.
    const bool closed = file.Close();
    if (wrote && closed) return true;
    platform::HostSys::DeleteFileW(path.c_str());  // this call made it: none is left half-written
    return false;
}

bool RemoveFileNamedInUtf8(const std::string& dir, const std::string& utf8Name) {
    std::wstring path;
    if (!WidePath(dir, utf8Name, path)) return false;
    // A failed delete still counts as success when no file of that name is there.
    return platform::HostSys::DeleteFileW(path.c_str()) || !FileNamedInUtf8Exists(dir, utf8Name);
}

bool FileNamedInUtf8Exists(const std::string& dir, const std::string& utf8Name) {
    std::wstring path;
    if (!WidePath(dir, utf8Name, path)) return false;
    WIN32_FIND_DATAW data{};
    const OwnedFind listing(HostSys::FindFirstFileW(path.c_str(), &data));
    return listing.IsOpen() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace carry::host
