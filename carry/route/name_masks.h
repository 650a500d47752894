// Masks that leave files out of a route: `*` for any run of characters, `?` for one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carryhost {

// What a route leaves out unless it says otherwise: the names writers give files still in
// progress, and the reason files that the watch writes beside a quarantined file.
inline constexpr const char* kDefaultExclude = ".*, *.tmp, *.part, *.partial, ~*, *.reason.txt";

// True when `name` matches `mask` as a whole. Letters match in either case: both are
// compared upper-cased by the caller (UpperMasks, and the library's upper-cased names).
bool MatchesMask(std::string_view name, std::string_view mask);
// True when `name` matches one of `masks`.
bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks);

}  // namespace carryhost
