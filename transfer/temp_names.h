// Where a copy is written before it is renamed into place, and where a move's source is
// renamed before it is deleted: a folder of the library's own inside each destination and
// incoming directory, and the names in it. A directory is never taken by a scan of files,
// and a small one keeps each look for a name in it cheap.
#pragma once
#include <string>
#include <string_view>

#include "frame/instance.h"

namespace carry {

// The folder inside a directory that holds the copies being written there, and the
// sources of moves out of it between their rename and their deletion.
inline constexpr std::string_view TempFolder = ".carrylib-tmp\\";

// A new temporary name: the process's identifier and a counter of this process, 16
// hexadecimal digits in all, then ".tmp". Two transfers never write the same name while
// both run.
std::string NewTempName();

// True for a name of the pattern that NewTempName makes, and for no other.
bool IsTempName(std::string_view name);

// Removes what earlier transfers left in the temporary folder of `dir`: only names of
// the library's own pattern, and only those that no program holds (each is opened with
// delete access and no sharing, so a copy that a live transfer holds from its creation to
// its rename stays). Runs once per instance and directory; later calls for the same
// directory do nothing.
void SweepLeftovers(TFileInstance& instance, const std::string& dir);

}  // namespace carry
