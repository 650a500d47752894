// The command line of carry.
#pragma once
#include <cstdint>
#include <string>

namespace carryhost {

struct Options {
    std::string incoming;       // directory drained, with a trailing backslash
    std::string dest;           // destination, with a trailing backslash
    std::string second;         // second destination; empty: none
    std::string stage;          // staging directory; empty: none
    std::string masks = "*";    // comma-separated
    uint32_t batch = 100;       // queue size of one scan
    bool move = false;          // delete each source after its transfer
    bool destDubl = false;      // divert a taken name into DEST\DUBL\ instead of refusing
    bool secondDubl = false;    // the same for the second destination
    bool compare = false;       // CopyFileExt2: compare a taken name by size and CRC-32
    bool quiet = false;         // no line per file
};

// Parses argv; false with `error` set when the line is not usable. `help` is set for
// --help.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);
// The usage text.
const char* UsageText();

}  // namespace carryhost
