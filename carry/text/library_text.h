// Strings in the library's length-prefixed form.
#pragma once
#include <cstring>
#include <string>

#include "carrylib.h"

namespace carryhost {

// `text` as a length-prefixed string, cut to its capacity.
inline CarryString Str(const std::string& text) {
    CarryString s{};
    const size_t n = text.size() < sizeof s.Chars ? text.size() : sizeof s.Chars;
    s.Length = static_cast<uint8_t>(n);
    std::memcpy(s.Chars, text.data(), n);
    return s;
}

inline std::string Text(const CarryString& s) { return std::string(s.Chars, s.Length); }

inline std::string RecordName(const TFileInfoRec& rec) {
    const size_t n = rec.NameLength < sizeof rec.Name ? rec.NameLength : sizeof rec.Name;
    return std::string(rec.Name, n);
}

}  // namespace carryhost
