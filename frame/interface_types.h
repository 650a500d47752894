// Reading and writing the byte layouts of the exported interface.
#pragma once
#include <string>
#include <string_view>

#include "carrylib.h"

namespace carry {

inline constexpr size_t kRecNameCapacity = 30;

// The library's own copy of a host string: its length byte and that many characters.
// A null pointer reads as the empty string.
std::string ArgText(const CarryString* text);
// Writes `text` as a length-prefixed string, cut to 255 characters.
void PutText(CarryString* area, std::string_view text);
// The record's name: a length byte above 30 is read as 30.
std::string RecName(const TFileInfoRec& rec);
// Puts `name` into the record, cut to 30 characters; positions past it become zero.
void SetRecName(TFileInfoRec& rec, std::string_view name);

}  // namespace carry
