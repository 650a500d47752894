// The working directory and the mask list of an instance.
#pragma once
#include <string>

#include "frame/instance.h"

namespace carry {

// Appends a backslash when `dir` lacks one (unless it already has 255 characters) and
// stores it as CurrentDir when it names an existing directory. False, with CurrentDir
// unchanged, otherwise.
bool SetCurrentDirectory(TFileInstance& instance, std::string dir);
// Replaces MaskList by the masks of `mask`: the whole text when it holds no comma,
// otherwise its comma-separated pieces, trimmed, empty pieces left out.
void SetCurrentMask(TFileInstance& instance, const std::string& mask);

}  // namespace carry
