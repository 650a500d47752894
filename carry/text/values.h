// Option and routes-file values: numbers in a range, yes/no words, directories, masks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carryhost {

// A decimal whole number from `low` to `high`; false for anything else.
bool ParseCount(std::string_view text, uint32_t low, uint32_t high, uint32_t& value);
// Seconds with an optional fraction ("2", "0.25"), from `lowMs` to `highMs` once in
// milliseconds; false for anything else.
bool ParseSeconds(std::string_view text, uint32_t lowMs, uint32_t highMs, uint32_t& ms);
// A size in bytes: a whole number with an optional unit B, KB, MB or GB (K, M, G alike;
// in any case; 1 KB = 1024 bytes), from `low` to `high` bytes; false for anything else.
bool ParseByteSize(std::string_view text, uint64_t low, uint64_t high, uint64_t& bytes);
// yes/no, true/false, on/off, 1/0 in any case; false for anything else.
bool ParseYesNo(std::string_view text, bool& value);
// The library joins directories and names as text: a directory gets its backslash
// (a slash at the end becomes one).
std::string AsDirectory(std::string dir);
// The masks the library makes of a mask text: the whole text when it has no comma,
// otherwise the comma-separated pieces, trimmed, empty pieces dropped.
std::vector<std::string> SplitMasks(std::string_view masks);
// The text without spaces and tabs at either end.
std::string_view Trimmed(std::string_view text);
// The text lower-cased, for keys and words matched in any case.
std::string Lower(std::string_view text);

}  // namespace carryhost
