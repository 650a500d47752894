// Dating and deleting one file of the working directory.
#pragma once
#include <string>

#include "carrylib.h"
#include "frame/instance.h"

namespace carry {

// Gives the file at CurrentDir + Name the record's Time as its last-write time. False
// when it cannot be opened for writing (LastError names the path) or dated.
bool SetFileAttr(TFileInstance& instance, const TFileInfoRec& rec);
// Deletes CurrentDir + fileName; true when no file of that name is left.
bool DeleteFileEx(TFileInstance& instance, const std::string& fileName);

}  // namespace carry
