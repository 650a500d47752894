// Shared pieces of the benchmark programs: a work directory, files of chosen size, the
// minimal copy loop and the careful move that the library is measured against, and
// medians.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "carrylib.h"
#include "frame/interface_types.h"
#include "platform/file.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace bench {

using carry::platform::Access;
using carry::platform::Disposition;
using carry::platform::File;

inline constexpr uint32_t kBlock = 65535;

// The temporary directory, ending with a backslash.
inline std::string TempBase() {
    const char* t = std::getenv("TEMP");
    std::string base = t && *t ? t : "C:\\";
    if (base.back() != '\\') base.push_back('\\');
    return base;
}

// A fresh directory under `base` (TEMP when empty), ending with a backslash.
inline std::string WorkDir(std::string base, const char* name) {
    if (base.empty()) base = TempBase();
    if (base.back() != '\\') base.push_back('\\');
    std::string dir = base + name + "-" + std::to_string(std::rand() % 100000) + "\\";
    carry::platform::MakeDirectory(dir.substr(0, dir.size() - 1));
    return dir;
}

// A fresh directory under the first argument (TEMP without one), ending with a backslash.
inline std::string WorkDir(int argc, char** argv, const char* name) {
    return WorkDir(argc > 1 ? argv[1] : "", name);
}

inline std::string Subdir(const std::string& parent, const std::string& name) {
    carry::platform::MakeDirectory(parent + name);
    return parent + name + "\\";
}

// Creates `count` files F000000.DAT onwards in `dir` (f000000.dat onwards with
// `lowerCase`; another first letter with `letter`), each of `size` bytes of 'x', or with
// `maxSize` of a size that runs from `size` to `maxSize` over the files.
inline bool MakeNumberedFiles(const std::string& dir, int count, uint32_t size,
                              bool lowerCase = false, char letter = 'F', uint32_t maxSize = 0) {
    const std::vector<char> bytes(std::max(size, maxSize), 'x');
    char name[32];
    const char first = static_cast<char>(lowerCase ? letter | 0x20 : letter & ~0x20);
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, lowerCase ? "%c%06d.dat" : "%c%06d.DAT", first, i);
        const uint32_t n = maxSize > size ? size + static_cast<uint32_t>(i * 2654435761u % (maxSize - size + 1)) : size;
        File f = File::Open(dir + name, Access::Write, carry::platform::ShareNone,
                            Disposition::CreateAlways);
        if (!f.IsOpen() || !f.Write(bytes.data(), n)) return false;
    }
    return true;
}

// The files (not the directories) that `pattern` lists, in the listing's order.
inline std::vector<carry::platform::DirEntry> ListFiles(const std::string& pattern) {
    std::vector<carry::platform::DirEntry> files;
    carry::platform::DirListing listing(pattern);
    carry::platform::DirEntry e;
    while (listing.Next(e))
        if (!e.IsDirectory()) files.push_back(e);
    return files;
}

// Deletes every file of `dir` (sub-directories stay), save those whose name begins with
// `keep` (any case) when it is given.
inline void DeleteFilesIn(const std::string& dir, char keep = 0) {
    for (const auto& e : ListFiles(dir + "*"))
        if (keep == 0 || (e.name[0] | 0x20) != (keep | 0x20))
            carry::platform::DeletePath(dir + e.name);
}

// Removes `dir` (ending with a backslash) with every file and directory under it.
inline void RemoveDirTree(const std::string& dir) {
    std::vector<std::string> subdirs;
    {
        carry::platform::DirListing listing(dir + "*");
        carry::platform::DirEntry e;
        while (listing.Next(e))
            if (e.IsDirectory() && e.name != "." && e.name != "..") subdirs.push_back(e.name);
    }
    for (const auto& d : subdirs) RemoveDirTree(dir + d + "\\");
    DeleteFilesIn(dir);
    carry::platform::RemoveDirectoryPath(dir.substr(0, dir.size() - 1));
}

// Writes `size` pseudo-random bytes in blocks of 1 MiB.
inline bool MakeFile(const std::string& path, uint64_t size, uint32_t seed) {
    File f = File::Open(path, Access::Write, carry::platform::ShareNone, Disposition::CreateAlways);
    if (!f.IsOpen()) return false;
    std::vector<uint32_t> block(1 << 18);
    uint32_t x = seed | 1;
    for (uint64_t done = 0; done < size;) {
        for (auto& w : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            w = x;
        }
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size - done, block.size() * 4));
        if (!f.Write(block.data(), n)) return false;
        done += n;
    }
    return true;
}

// The plainest correct transfer: exclusive source, new exclusive target, 65535-byte
// blocks, the date set after the last write; with `flush`, the copy is written out to
// the disk before it is closed.
inline bool MinimalCopy(const std::string& from, const std::string& to, uint32_t dos,
                        char* buffer, bool flush = false) {
    File s = File::Open(from, Access::Read, carry::platform::ShareNone, Disposition::OpenExisting);
    if (!s.IsOpen()) return false;
    File t = File::Open(to, Access::Write, carry::platform::ShareNone, Disposition::CreateNew);
    if (!t.IsOpen()) return false;
    uint32_t got = 0;
    do {
        if (!s.Read(buffer, kBlock, got) || !t.Write(buffer, got)) return false;
    } while (got == kBlock);
    return t.SetLastWriteDos(dos) && (!flush || t.Flush()) && t.Close();
}

// What a mover that survives a power cut does at the least, with one look-up of the final
// name: the copy is written under a temporary name in `tempDir` (a small directory of its
// own inside the destination, where a new name is cheap to create), dated, written out
// to the disk, renamed to `to` without replacing, and the source deleted.
inline bool CarefulMove(const std::string& from, const std::string& tempDir,
                        const std::string& name, const std::string& to, uint32_t dos,
                        char* buffer) {
    const std::string temp = tempDir + name;
    return MinimalCopy(from, temp, dos, buffer, true) && carry::platform::MovePath(temp, to) &&
           carry::platform::DeletePath(from);
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline CarryString Str(const std::string& text) {
    CarryString s{};
    carry::PutText(&s, text);
    return s;
}

inline TFileInfoRec Rec(const std::string& name, uint32_t size, uint32_t time) {
    TFileInfoRec r{};
    carry::SetRecName(r, name);
    r.Size = static_cast<int32_t>(size);
    r.Time = time;
    return r;
}

// A DOS date-time: 2024-05-06 07:08:10.
inline constexpr uint32_t kDosTime = ((44u << 9 | 5u << 5 | 6u) << 16) | (7u << 11 | 8u << 5 | 5u);

}  // namespace bench
