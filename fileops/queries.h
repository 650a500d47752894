// Queries about one file: existence, size, date; and the directory test.
#pragma once
#include <cstdint>
#include <string>

#include "carrylib.h"
#include "frame/instance.h"

namespace carry {

// True when `path`, passed unchanged, names an existing directory.
bool IsDirExists(const std::string& path);
// True only when `path` names an existing file; false for a directory or nothing.
bool FileExistsAt(const std::string& path);
// The path of a record in the working directory: CurrentDir followed by Name.
std::string RecPath(const TFileInstance& instance, const TFileInfoRec& rec);

// 0: present with Rec.Size; 1: no file (a directory counts as none); 2: other size;
// 3: present but cannot be opened for reading.
uint8_t IsFileExists(const TFileInstance& instance, const TFileInfoRec& rec);
// The size (low 32 bits, signed); 0 when no file; -1 when it cannot be opened for
// reading and writing with writers excluded.
int32_t GetFileSizeEx(const TFileInstance& instance, const TFileInfoRec& rec);
// The last-write time as a local MS-DOS date-time; 0 when no file.
uint32_t GetFileDateEx(const TFileInstance& instance, const TFileInfoRec& rec);

}  // namespace carry
