// One transfer of a queued record through the library's exports, as a drain's settings
// ask for it, and the library's message of a failure.
#pragma once
#include <cstdint>
#include <string>

#include "carry/cp1251.h"
#include "carry/library_text.h"
#include "carry/route.h"
#include "carrylib.h"

namespace carryhost {

// Copies or moves `rec` of the drain's incoming directory into its destinations, with
// CopyFileExt, or CopyFileExt2 when the settings compare; true when the library delivered
// it. On failure the file stays and LibraryMessage tells why.
inline bool TransferThroughLibrary(int32_t key, const DrainSettings& s, const TFileInfoRec& rec) {
    const CarryString in = Str(s.incoming), dest = Str(s.dest), second = Str(s.second),
                      stage = Str(s.stage);
    const auto transfer = s.compare ? &CopyFileExt2 : &CopyFileExt;
    return transfer(key, &in, &dest, &second, rec, &stage, s.move, s.destDubl, s.secondDubl) != 0;
}

// The message of the instance's last failure, Windows-1251 text in UTF-8.
inline std::string LibraryMessage(int32_t key) {
    CarryString err{};
    GetCopyFileErr(&err, key);
    return Cp1251ToUtf8(Text(err));
}

}  // namespace carryhost
