/*
 * Turns the arguments of a one-shot drain into an Options and holds the help text that describes
 * them. ParseOptions goes through argv once, left to right, and writes into the caller's Options
 * as it goes, so a failed parse can leave them half filled. Directories given without an option
 * name are only collected on the way; their number, order and length are judged after the loop,
 * which lets options stand before, between or after them.
 */
#include "carry/commands/options.h"

#include <vector>

#include "carry/text/values.h"

namespace carryhost {

// The limits 65535 and 64 are written out here, while the error messages of ParseOptions are built
// from kMaxBatch and kMaxWorkers. A changed constant or default needs this text changed by hand.
const char* UsageText() {
    return "usage: carry [options] INCOMING DEST\n"
           "       carry watch [options] (INCOMING DEST | --routes FILE)\n"
           "       carry replay (INCOMING | --routes FILE)\n"
           "       carry service (install --routes FILE | remove) [--name NAME] ...\n"
           "       carry --version\n"
           "Drains the ready files of INCOMING into DEST through carrylib.dll, once.\n"
           "carry watch polls its routes until stopped; carry replay sends quarantined files\n"
           "back into their incoming directories; carry service installs the watch as a\n"
           "Windows service. carry watch --help, carry replay --help and carry service --help\n"
           "tell their options. The options of a single drain:\n"
           "  --mask LIST       comma-separated masks (default *)\n"
           "  --batch N         files per scan (default: the whole listing with one worker, at\n"
           "                    most 65535)\n"
           "  --second DIR      write a second copy into DIR in the same pass\n"
           "  --stage DIR       write the main copy into DIR first, then move it into DEST\n"
           "  --move            delete each source once it is transferred (default: copy)\n"
           "  --dubl            put a name DEST already holds into DEST\\DUBL\\ (default: refuse)\n"
           "  --second-dubl     the same for the second directory\n"
           "  --compare         use CopyFileExt2: compare a taken name by size and CRC-32\n"
           "  --workers N       transfer N files at once, 1 to 64 (default 1: one at a time,\n"
           "                    in the library's order)\n"
           "  --quiet           no line per file, only progress and the summary\n"
           "  --dry-run         list what the drain would do with each file; change nothing\n"
           "  --no-claims       do not claim each file in INCOMING\\.carry-claims\\ first; for a\n"
           "                    directory that one host alone drains (docs/carry.md)\n"
           "Directories are Windows paths (under Wine, Z:\\ reaches the Linux tree).\n"
           "Exit status: 0 all transferred, 1 some failed, 2 bad command line or directory.\n";
}

// Starts at argv[1], past the program's name. When an option is repeated, the last value wins. A
// true result does not yet mean the directories are there: --help returns true at once, before
// they are checked, so the caller has to look at help before it uses the options.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error, bool& help) {
    help = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as it stands, even one that starts with a dash: "--mask --quiet"
        // makes "--quiet" the mask. It advances the loop's own i, so the value is not read again
        // as an option or a directory.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        } else if (arg == "--mask") {
            if (!value(o.masks)) return false;
        } else if (arg == "--batch") {
            if (!value(v)) return false;
            // Kept apart from the number, since a batch typed with the default's value could not
            // otherwise be told from no --batch.
            o.batchGiven = true;
            if (!ParseCount(v, 1, kMaxBatch, o.batch)) {
                error = "--batch takes a number from 1 to " + std::to_string(kMaxBatch);
                return false;
            }
        } else if (arg == "--workers") {
            if (!value(v)) return false;
            if (!ParseCount(v, 1, kMaxWorkers, o.workers)) {
                error = "--workers takes a number from 1 to " + std::to_string(kMaxWorkers);
                return false;
            }
        } else if (arg == "--second") {
            if (!value(v)) return false;
            o.second = AsDirectory(v);
        } else if (arg == "--stage") {
            if (!value(v)) return false;
            o.stage = AsDirectory(v);
        } else if (arg == "--move") {
            o.move = true;
        } else if (arg == "--dubl") {
            o.destDubl = true;
        } else if (arg == "--second-dubl") {
            o.secondDubl = true;
        } else if (arg == "--compare") {
            o.compare = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--dry-run") {
            o.dryRun = true;
        } else if (arg == "--no-claims") {
            o.noClaims = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Reached only when no known option matched, so a new option needs its branch above
            // this one. A lone "-" ends here too, while an empty argument counts as a directory.
            error = "unknown option " + arg;
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    // Exactly two: a third directory is refused with the same message as a missing one.
    if (positional.size() != 2) {
        error = "give the incoming and the destination directory";
        return false;
    }
    o.incoming = AsDirectory(positional[0]);
    o.dest = AsDirectory(positional[1]);
    // Measured after AsDirectory, because that form is the one kept. A length of exactly
    // kMaxDirectory still passes.
    for (const std::string* dir : {&o.incoming, &o.dest, &o.second, &o.stage}) {
        if (dir->size() > kMaxDirectory) {
            error = "a directory is longer than " + std::to_string(kMaxDirectory) +
                    " characters: " + *dir;
            return false;
        }
    }
    return true;
}

}  // namespace carryhost
