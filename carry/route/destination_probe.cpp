#include "carry/route/destination_probe.h"

#include <cctype>
#include <mutex>

#include "platform/host/host_files.h"

namespace carryhost {

int64_t FreeBytesFor(const std::string& dir) {
    const int64_t own = carry::host::FreeBytesAt(dir);
    if (dir.size() < 2 || dir[1] != ':') return own;
    const std::string root = {static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0]))),
                              ':', '\\'};
    const int64_t drive = carry::host::FreeBytesAt(root);
    return own < drive ? own : drive;
}

namespace {

// The library's own folder in `dir`, where it writes each copy before the rename: what the
// library cannot use there is an outage of the directory, as it is for the directory
// itself. (A move out of an incoming directory whose folder cannot be used deletes the
// source under its own name: nothing fails there.)
std::optional<std::string> LibraryFolderFault(const std::string& dir) {
    const std::string folder = dir + kLibraryFolder;
    if (carry::host::IsFilePath(folder))
        return "a file holds the name of the library's folder " + folder;
    if (!carry::host::MakeDirectories(folder + "\\"))
        return "the library's folder " + folder + " cannot be created";
    if (!carry::host::CanWriteInto(folder + "\\"))
        return "no file can be created, written and removed in the library's folder " + folder;
    return std::nullopt;
}

}  // namespace

std::optional<Outage> ProbeDestinations(const Route& route, uint64_t size) {
    // Every probe of a directory writes the same file: two at once (workers of one route,
    // routes with one destination) would find each other's file in the way and report an
    // outage that is not there. The process makes them one at a time.
    static std::mutex probing;
    std::lock_guard<std::mutex> hold(probing);
    for (const RoleDirectory& role : DeliveryDirectories(route)) {
        if (!carry::host::IsDirectoryPath(role.dir))
            return Outage{role.role, role.dir, "the directory is missing"};
        if (!carry::host::CanWriteInto(role.dir))
            return Outage{role.role, role.dir, "no file can be created, written and removed in it"};
        if (std::optional<std::string> fault = LibraryFolderFault(role.dir))
            return Outage{role.role, role.dir, *fault};
        const int64_t free = FreeBytesFor(role.dir);
        const uint64_t need = size + kLibraryFreeSpaceReserve;
        if (free < 0) return Outage{role.role, role.dir, "its free space cannot be told"};
        if (static_cast<uint64_t>(free) <= need)
            return Outage{role.role, role.dir,
                          "no room: " + std::to_string(free) + " bytes free, " +
                              std::to_string(need + 1) + " needed",
                          static_cast<uint64_t>(free) > kLibraryFreeSpaceReserve,
                          static_cast<uint64_t>(free), need + 1};
    }
    return std::nullopt;
}

bool IsRoomRefusal(const std::string& message) {
    static const std::string lead = "В директории назначения ", tail = ") недостаточно места.";
    return message.size() > lead.size() + tail.size() && message.starts_with(lead) &&
           message.ends_with(tail);
}

}  // namespace carryhost
