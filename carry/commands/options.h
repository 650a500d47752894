// The command line of carry.
#pragma once
#include <cstdint>
#include <string>

#include "carry/route/route.h"

namespace carryhost {

// The one-shot drain's settings (see DrainSettings), and how much it prints.
struct Options : DrainSettings {
    bool quiet = false;         // no line per file
    bool dryRun = false;        // list what the drain would do with each file, change nothing
    bool batchGiven = false;    // --batch was given; else one worker scans each listing whole
    bool noClaims = false;      // transfer without claiming each file from other hosts
};

// Parses argv; false with `error` set when the line is not usable. `help` is set for
// --help.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);
// The usage text.
const char* UsageText();

}  // namespace carryhost
