// One transfer of a queued record through the library's exports, as a drain's settings
// ask for it, and the library's message of a failure.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "carry/text/cp1251.h"
#include "carry/text/library_text.h"
#include "carry/route/route.h"
#include "carrylib.h"
#include "platform/host/host_files.h"

namespace carryhost {

struct Transfer {
    bool delivered = false;  // the library delivered the file
    uint64_t size = 0;       // the file's real size, asked of the system before the transfer
};

// Copies or moves `rec` of the drain's incoming directory into its destinations, with
// CopyFileExt, or CopyFileExt2 when the settings compare. On failure the file stays and
// LibraryMessage tells why. The record holds the low 32 bits of the size; the real one is
// read first, while the file is there for certain (a move takes it away), unless
// `listedSize`, what a listing of the directory just gave for the file, has the record's
// low 32 bits; the low 32 bits stand when the system cannot tell it. It is asked by
// `listedName`, the name the file is listed under, when the caller knows it: under Wine a
// name in another case than the name on disk (the record's is upper-cased) makes the
// system search the whole directory for it, which in a directory of thousands of files
// costs more than the transfer of a small file.
inline Transfer TransferThroughLibrary(int32_t key, const DrainSettings& s,
                                       const TFileInfoRec& rec, const std::string& listedName = {},
                                       std::optional<uint64_t> listedSize = std::nullopt) {
    Transfer t;
    t.size = static_cast<uint32_t>(rec.Size);
    if (listedSize && static_cast<uint32_t>(*listedSize) == static_cast<uint32_t>(rec.Size))
        t.size = *listedSize;
    else
        carry::host::RealFileSize(
            s.incoming + (listedName.empty() ? RecordName(rec) : listedName), t.size);
    const CarryString in = Str(s.incoming), dest = Str(s.dest), second = Str(s.second),
                      stage = Str(s.stage);
    const auto transfer = s.compare ? &CopyFileExt2 : &CopyFileExt;
    t.delivered =
        transfer(key, &in, &dest, &second, rec, &stage, s.move, s.destDubl, s.secondDubl) != 0;
    return t;
}

// The message of the instance's last failure, Windows-1251 text in UTF-8.
inline std::string LibraryMessage(int32_t key) {
    CarryString err{};
    GetCopyFileErr(&err, key);
    return Cp1251ToUtf8(Text(err));
}

}  // namespace carryhost
