// Deciding whether and where a file may go into a destination directory: free space,
// the duplicates folder with its time stamp, creation of directories, unique names.
// None of these copies, moves, renames or deletes a file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frame/instance.h"

namespace carry {

// Added to the file's size when the free space of a destination drive is tested.
inline constexpr int64_t FreeSpaceReserve = 256000;
// The duplicates folder inside a destination, and the marker that earns a time stamp.
inline constexpr std::string_view DublFolder = "DUBL\\";
inline constexpr std::string_view DublMarker = "\\DUBL\\";
// Written after the time stamp, in front of the file's name.
inline constexpr std::string_view StampSeparator = "-";

// True when the drive named by the first character of `dir` (upper-cased, no expansion)
// has strictly more free bytes than `size` + FreeSpaceReserve. `size` is read as the
// unsigned low 32 bits of the file's size, so a file of 2 GiB or more needs more room,
// never less. A drive that cannot be queried (a network path, an empty text) has no room.
// False sets LastError to the free-space message with the directory as given and the
// letter (none for an empty text).
bool CheckFreeSpace(TFileInstance& instance, const std::string& dir, int32_t size);

// The text to put directly in front of `name` to form the target in `dir` (which ends
// with a backslash). With `keepDuplicates`: `dir`, or `dir` + "DUBL\" when a file of that
// name is there; the directory of the prefix is created when missing; a prefix holding
// "\DUBL\" gets the digits of the current long time and "-" appended. Without it: `dir`,
// creating nothing. Empty, with LastError set, when the name is taken and duplicates are
// not kept, or when a needed directory cannot be created. The stamped target itself is
// not tested.
std::string GetDestPrefix(TFileInstance& instance, const std::string& dir,
                          const std::string& name, bool keepDuplicates);
// The same, when the caller has just asked whether a file of the name stands in `dir`
// (`taken`); spares a second look-up, which costs a scan of a large directory.
std::string GetDestPrefixFor(TFileInstance& instance, const std::string& dir,
                             bool keepDuplicates, bool taken);

// Creates `path` (one trailing backslash allowed) and its missing parents, outermost
// first. True when it exists afterwards or is a bare drive or root that needs no
// creation; false for an empty path, a failed parent or a refused creation.
bool CreateDirPath(const std::string& path);

// The decimal digits of `text`, in order.
std::string ExtractDigits(std::string_view text);

// Replaces `name` by the first variant, counted like an odometer from its last
// character, that names no file in `dir`. Digits count 0-9, capitals A-Z, small
// letters a-z, and the Cyrillic capitals (0xC0-0xDF) and small letters (0xE0-0xFF) of
// code page 1251 each as a range of their own; a position at the end of its range restarts at the beginning of it and
// carries into the next counting position to its left. Dots and every other character
// stay as they are. The result keeps the length and the dots; each candidate is a new
// name, so the search ends. When the leftmost counting position carries (or the name
// has none), `dir` is emptied and LastError names the directory and name given.
void MakeUniqueName(TFileInstance& instance, std::string& dir, std::string& name);
// The same search, asking `delivered` about each variant found taken on the way: when
// it answers true for a variant's path, the search ends there with that name and
// `found` set; otherwise `found` is false and the result is as MakeUniqueName gives it.
void MakeUniqueName(TFileInstance& instance, std::string& dir, std::string& name,
                    const std::function<bool(const std::string&)>& delivered, bool& found);

}  // namespace carry
