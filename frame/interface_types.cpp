/*
 * Converts between the interface's fixed byte layouts and std::string. A CarryString's length byte
 * cannot exceed its 255 characters, but a record's can exceed 30, so it is clamped.
 */
#include "frame/interface_types.h"

#include <algorithm>
#include <cstring>

namespace carry {

std::string ArgText(const CarryString* text) {
    if (text == nullptr) return {};
    return std::string(text->Chars, text->Length);
}

void PutText(CarryString* area, std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), sizeof area->Chars);
    // Loses nothing, since n is at most 255.
    area->Length = static_cast<uint8_t>(n);
    std::memcpy(area->Chars, text.data(), n);
}

std::string RecName(const TFileInfoRec& rec) {
    const size_t n = std::min<size_t>(rec.NameLength, kRecNameCapacity);
    return std::string(rec.Name, n);
}

void SetRecName(TFileInfoRec& rec, std::string_view name) {
    const size_t n = std::min(name.size(), kRecNameCapacity);
    // Cleared first so a shorter name leaves no tail of the previous one.
    std::memset(rec.Name, 0, sizeof rec.Name);
    std::memcpy(rec.Name, name.data(), n);
    rec.NameLength = static_cast<uint8_t>(n);
}

}  // namespace carry
