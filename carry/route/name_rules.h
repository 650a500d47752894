// Which of the names listed in a route's incoming directory the route takes: those its
// exclude masks leave out are never taken, and those the library cannot name stay where
// they are. A poll and a dry run judge a name by the same rules.
#pragma once
#include <string>
#include <vector>

#include "platform/host/wide_names.h"

namespace carryhost {

// Why the library cannot take a listed file by its name, or null when it can.
inline constexpr char kOutsideCodePage[] = "cannot be named in the ANSI code page";
inline constexpr char kTooLong[] = "longer than the 30 characters of a record";
inline constexpr char kLibraryFolderName[] =
    "bears the name of the library's own folder (.carrylib-tmp): no transfer can deliver it";
inline constexpr char kClaimFolderName[] =
    "bears the name of carry's claims folder (.carry-claims): no transfer can deliver it";
const char* UntakeableReason(const carry::host::ListedName& listed);
// Why a file of this upper-cased name can never be delivered (it bears the name of a
// folder that the library or carry keeps in each directory), or null.
const char* ReservedNameReason(const std::string& upperName);

// The listed name upper-cased, as the library upper-cases the names of its records (a name
// outside the code page has no ANSI upper case: its ASCII letters are upper-cased).
std::string UpperName(const carry::host::ListedName& listed);

// A route's exclude masks, upper-cased, from its comma-separated text.
std::vector<std::string> ExcludeMasks(const std::string& exclude);
// True when a route never takes the (upper-cased) name: it matches an exclude mask, or it
// is another route's probe file (this directory is that route's destination).
bool Excluded(const std::string& upperName, const std::vector<std::string>& excludeMasks);

}  // namespace carryhost
