// File names beyond the ANSI code page. The library lists and opens files by their ANSI
// names, so a name with characters that the code page cannot hold never reaches it;
// these calls see every name through the system's wide-character listing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carry::host {

struct ListedName {
    std::string utf8;       // the name as stored, in UTF-8
    std::string ansi;       // the name in the ANSI code page, when `ansiHolds`
    bool ansiHolds = false; // the code page holds every character of the name
    uint64_t size = 0;      // as listed
    uint64_t lastWrite = 0; // last-write time as listed (UTC, 100-ns units since 1601)
};

// The files (not directories) of `dir` (ANSI, with a trailing backslash) that match one
// of `masks`, listed with the system's wide-character calls; each name once, in listing
// order. Empty when the directory cannot be listed or its name cannot be converted.
std::vector<ListedName> ListFileNames(const std::string& dir,
                                      const std::vector<std::string>& masks);
// ANSI text upper-cased by the system's code page, as the library upper-cases the names
// of its records.
std::string UpperAnsi(std::string ansi);
// ANSI text of the system's code page in UTF-8.
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 text in UTF-16, for the system's wide-character calls; false when it does not
// convert (empty text converts to empty).
bool Utf8ToWide(std::string_view utf8, std::wstring& wide);
// UTF-16 text of the system in UTF-8.
std::string WideToUtf8(const std::wstring& wide);
// UTF-8 text in the ANSI code page, when the code page holds every character of it
// exactly; false (and `ansi` empty) otherwise.
bool Utf8ToAnsiExactly(std::string_view utf8, std::string& ansi);
// The three calls below fail (false) when `dir` or `utf8Name` cannot be converted, and
// then touch no file.
// Writes `bytes` as a new file named `utf8Name` in `dir` (ANSI); for programs that must
// make names the ANSI calls cannot. A file it made whose bytes could not all be stored is
// removed; one of that name that was there stays as it was (the call fails).
bool WriteFileNamedInUtf8(const std::string& dir, const std::string& utf8Name,
                          const std::string& bytes);
// Deletes the file named `utf8Name` in `dir` (ANSI); true when none is left.
bool RemoveFileNamedInUtf8(const std::string& dir, const std::string& utf8Name);
// True when `dir` (ANSI) holds a file named `utf8Name`.
bool FileNamedInUtf8Exists(const std::string& dir, const std::string& utf8Name);

}  // namespace carry::host
