// The routes file of a watch: INI text, one section per route.
//
//   ; comment
//   [name]
//   incoming    = D:\in
//   destination = E:\out
//   key = value ...
//
// Keys: incoming and destination (required), second, staging, masks, batch, move,
// dubl, second-dubl, compare, failed, attempts. Text is in the ANSI code page.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "carry/route.h"

namespace carryhost {

// Parses `text`; false with `error` set to "FILE:LINE: what is wrong" (`file` as given)
// for the first fault found. Each route gets the defaults of Route for the keys it does
// not set, and a failed directory inside its incoming directory unless it sets one.
bool ParseRoutesText(std::string_view text, const std::string& file, std::vector<Route>& routes,
                     std::string& error);

}  // namespace carryhost
