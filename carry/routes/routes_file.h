// The routes file of a watch: INI text, one section per route.
//
//   ; comment
//   [name]
//   incoming    = D:\in
//   destination = E:\out
//   key = value ...
//
// Keys: incoming and destination (required), second, staging, masks, batch, move,
// dubl, second-dubl, compare, failed, attempts, settle, exclude, workers. Before the first route,
// the watch's own: status. ParseRoutesText takes text in the ANSI code page;
// RoutesTextInAnsi makes it of a file saved in UTF-8.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "carry/route/route.h"

namespace carryhost {

// Parses `text`; false with `error` set to "FILE:LINE: what is wrong" (`file` as given)
// for the first fault found. Each route gets the defaults of Route for the keys it does
// not set, and a failed directory inside its incoming directory unless it sets one.
bool ParseRoutesText(std::string_view text, const std::string& file, std::vector<Route>& routes,
                     std::string& error);

// What a routes file sets for the whole watch.
struct WatchSettings {
    std::string statusFile;  // empty: none
};
// The same, with the watch's own settings.
bool ParseRoutesText(std::string_view text, const std::string& file, std::vector<Route>& routes,
                     WatchSettings& watch, std::string& error);

// The line that an error of the two calls above names for `file` ("FILE:LINE: what"), as
// text; empty for an error that names no line.
std::string FaultLine(const std::string& error, const std::string& file);

// The routes file's text in the ANSI code page. A file that starts with a UTF-8
// byte-order mark, or is valid UTF-8 with at least one non-ASCII byte, is read as UTF-8
// and converted line by line with `utf8ToAnsi` (false: the code page cannot hold a
// character of the line); anything else is taken as ANSI already. False with `error`
// "FILE:LINE: ..." for a line that cannot be converted.
bool RoutesTextInAnsi(std::string_view text, const std::string& file,
                      const std::function<bool(std::string_view, std::string&)>& utf8ToAnsi,
                      std::string& ansi, std::string& error);

}  // namespace carryhost
