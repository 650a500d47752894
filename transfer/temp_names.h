// Where a copy is written before it is renamed into place, and where a move's source is
// renamed before it is deleted: a folder of the library's own inside each destination and
// incoming directory, and the names in it. A directory is never taken by a scan of files,
// and a small one keeps each look for a name in it cheap.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/instance.h"

namespace carry {

// The folder inside a directory that holds the copies being written there, and the
// sources of moves out of it between their rename and their deletion.
inline constexpr std::string_view TempFolder = ".carrylib-tmp\\";

// How long a file of the library's pattern must have shown no activity (no write, no
// date set, no rename: the latest of its creation, last-write and change times) before a
// sweep takes it for a leftover, and how often an instance sweeps a directory again: one
// hour, in file-time ticks. A live copy is written block by block, dated, written out and
// renamed within seconds of each other; the bound also covers a share that stalls a
// write for minutes and clocks of two machines some minutes apart.
inline constexpr uint64_t LeftoverAge = 3600ull * 10'000'000;

// A new temporary name: 16 hexadecimal digits (0-9, A-F) holding 64 bits from the system's
// random generator, then ".tmp", so that no other process or machine picks it. Empty when
// the generator refuses: no name is then made from anything predictable.
std::string NewTempName();

// True for a name of the pattern that NewTempName makes, and for no other.
bool IsTempName(std::string_view name);

// Removes what earlier transfers left in the temporary folder of `dir`: only names of
// the library's own pattern, only those that no program holds (each is opened with
// delete access and no sharing, so a copy that a live transfer holds from its creation to
// its rename stays), and only those whose latest activity, read through that open, is
// older than LeftoverAge, so that a live copy stays on a server that does not enforce
// sharing as well. Runs at the first call for a directory and again once LeftoverAge has
// passed since the instance last swept it; the calls in between cost one look at the
// clock.
void SweepLeftovers(TFileInstance& instance, const std::string& dir);

}  // namespace carry
