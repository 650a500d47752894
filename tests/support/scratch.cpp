/*
 * Builds the disk state that the tests need and reads it back, all through the platform layer.
 * TempBase and UniqueName supply both the scratch directories and the marker files of FileHolder.
 * Directory paths carry a final backslash, which is cut off before a call that creates or removes
 * the directory itself. Set-up that fails in ScratchDir or WriteFile throws, while the reading
 * helpers answer empty, false or 0. FileHolder and its child process talk through one marker file:
 * its appearance means held, its deletion means let go.
 */
#include "support/scratch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "frame/interface_types.h"
#include "platform/disk.h"
#include "platform/file.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace carry::test {
namespace {

std::string TempBase() {
    const char* temp = std::getenv("TEMP");
    // An unset and an empty TEMP both fall back to the drive root, so base has at least one
    // character and back() is valid.
    std::string base = temp && *temp ? temp : "C:\\";
    if (base.back() != '\\') base.push_back('\\');
    return base;
}

// The random seed, drawn once per process, keeps parallel test processes apart; the counter keeps
// calls within one process apart. The counter has no lock, so calls belong on one thread.
std::string UniqueName() {
    static int counter = 0;
    static const unsigned seed = std::random_device{}();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "carrytest-%08x-%d", seed, ++counter);
    return buffer;
}

}  // namespace

ScratchDir::ScratchDir() : ScratchDir(TempBase()) {}

ScratchDir::ScratchDir(const std::string& parent) {
    path_ = parent + UniqueName() + "\\";
    // When this throws, the destructor does not run, so RemoveTree is not called on a directory
    // that was not made.
    if (!platform::MakeDirectory(path_.substr(0, path_.size() - 1)))
        throw std::runtime_error("cannot create scratch directory " + path_);
}

// RemoveTree does not report what it could not delete. A FileHolder on a file in here must let go
// first, which declaring it after the ScratchDir ensures.
ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::string ScratchDir::MakeSubdir(const std::string& name) const {
    const std::string dir = path_ + name;
    platform::MakeDirectory(dir);
    return dir + "\\";
}

void RemoveTree(const std::string& dir) {
    std::vector<platform::DirEntry> entries;
    {
        // The inner block ends the listing before anything is deleted, so none is open on the
        // directory when it is removed. Without the name filter, "." and ".." would send the
        // recursion round in circles or up into the parent.
        platform::DirListing listing(dir + "*");
        platform::DirEntry e;
        while (listing.Next(e))
            if (e.name != "." && e.name != "..") entries.push_back(e);
    }
    for (const auto& e : entries) {
        if (e.IsDirectory()) {
            RemoveTree(dir + e.name + "\\");
        } else {
            platform::SetReadOnly(dir + e.name, false);
            platform::DeletePath(dir + e.name);
        }
    }
    // This comes last because Windows removes a directory only once it is empty.
    platform::RemoveDirectoryPath(dir.substr(0, dir.size() - 1));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    platform::File f = platform::File::Open(path, platform::Access::Write, platform::ShareNone,
                                            platform::Disposition::CreateAlways);
    if (!f.IsOpen()) throw std::runtime_error("cannot create " + path);
    // An empty vector skips the write, yet the file exists with zero bytes because CreateAlways
    // has already made it.
    if (!bytes.empty() && !f.Write(bytes.data(), static_cast<uint32_t>(bytes.size())))
        throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every run; each
    // byte is the low eight bits of one draw.
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    // Sharing both read and write lets this open a file that another handle is still writing, if
    // that handle shares reading. A failed read ends the loop as end of file does, and the bytes
    // read so far are returned.
    platform::File f = platform::File::Open(path, platform::Access::Read,
                                            platform::ShareRead | platform::ShareWrite,
                                            platform::Disposition::OpenExisting);
    std::vector<uint8_t> out;
    if (!f.IsOpen()) return out;
    uint8_t buffer[65536];
    uint32_t got = 0;
    while (f.Read(buffer, sizeof buffer, got) && got > 0) out.insert(out.end(), buffer, buffer + got);
    return out;
}

// True for a directory as well as for a file.
bool Exists(const std::string& path) { return platform::Attributes(path) != platform::kNoAttributes; }

std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    platform::DirListing listing(dir + "*");
    platform::DirEntry e;
    while (listing.Next(e))
        if (!e.IsDirectory()) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TFileInfoRec MakeRec(const std::string& name, int32_t size, uint32_t time) {
    TFileInfoRec rec{};
    SetRecName(rec, name);
    rec.Size = size;
    rec.Time = time;
    return rec;
}

CarryString Str(const std::string& text) {
    CarryString s{};
    PutText(&s, text);
    return s;
}

std::string Text(const CarryString& s) { return ArgText(&s); }

// Packs the date into the high 16 bits and the time into the low 16, in two-second steps.
// 2024-05-17 13:45:30 gives date 0x58B1 and time 0x6DAF, so 0x58B16DAF; second 31 gives the same
// value. Arguments are not range-checked, and the year must be 1980 to 2107 to fit its seven bits.
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
    const uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
    const uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
    return (date << 16) | time;
}

// Returns with the file held or, after a failure, with holding_ still false; it does not throw, so
// callers must check holding().
FileHolder::FileHolder(const std::string& path, const std::string& access,
                       const std::string& share) {
    static int counter = 0;
    marker_ = TempBase() + "carry-hold-" + std::to_string(++counter) + "-" + UniqueName();
    std::string program = platform::ProgramPath();
    program = program.substr(0, program.find_last_of('\\') + 1) + "hold_file.exe";
    // The "-" stands in for an empty share: it contains none of the letters r, w and d that
    // hold_file looks for, so the child opens with no sharing.
    const std::string cmd = "\"" + program + "\" \"" + path + "\" " + access + " \"" +
                            (share.empty() ? "-" : share) + "\" \"" + marker_ + "\"";
    // The child creates the marker once it holds the file, and lets go when it is removed.
    // It ends with code 2 when it cannot open the file. Under Wine a child now and then
    // ends before its own code runs: that start is made again.
    for (int attempt = 1; attempt <= 3 && !holding_; ++attempt) {
        if (!child_.Start(cmd)) {
            std::fprintf(stderr, "hold_file could not be started: %s\n", cmd.c_str());
            return;
        }
        bool ended = false;
        // The marker is looked for before each wait of 10 ms, so 1000 rounds give the child about
        // ten seconds.
        for (int i = 0; i < 1000 && !ended; ++i) {
            if (Exists(marker_)) {
                holding_ = true;
                return;
            }
            ended = child_.Wait(10);
        }
        if (!ended) {
            std::fprintf(stderr, "hold_file did not hold %s within 10 s\n", path.c_str());
            return;
        }
        const uint32_t code = child_.ExitCode();
        std::fprintf(stderr, "hold_file ended with code %u before holding %s\n",
                     static_cast<unsigned>(code), path.c_str());
        if (code == 2) return;  // the file cannot be opened so: no start again
    }
}

FileHolder::~FileHolder() { Release(); }

// The destructor calls this too; clearing holding_ makes a second call do nothing. Waiting for the
// child to end, or killing it after ten seconds, matters because its handle on the file closes
// only then.
void FileHolder::Release() {
    if (!holding_) return;
    platform::DeletePath(marker_);
    if (!child_.Wait(10000)) child_.Kill();
    holding_ = false;
}

bool ReadOnlyEnforced(const ScratchDir& dir) {
    const std::string probe = dir / "readonly-probe";
    WriteFile(probe, "p");
    platform::SetReadOnly(probe, true);
    // The temporary File closes at the end of this statement, so a probe that did open is shut
    // again before it is deleted.
    const bool refused = !platform::File::Open(probe, platform::Access::Write,
                                               platform::ShareNone,
                                               platform::Disposition::OpenExisting)
                              .IsOpen();
    platform::SetReadOnly(probe, false);
    platform::DeletePath(probe);
    return refused;
}

uint32_t DateOf(const std::string& path) {
    uint32_t dos = 0;
    return platform::LastWriteDosOf(path, dos) ? dos : 0;
}

std::string SmallDrive() {
    const int64_t free = platform::FreeBytes("S:\\");
    // A negative answer counts as no drive. More than 64 MiB free means that S: is some larger
    // disk, which a test must not try to fill.
    if (free < 0 || free > 64ll * 1024 * 1024) return {};
    return "S:\\";
}

bool RussianLocale() { return platform::AnsiCodePage() == 1251; }

}  // namespace carry::test
