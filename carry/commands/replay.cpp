#include "carry/commands/replay.h"

#include <cstdio>

#include "carry/report/event_line.h"
#include "carry/text/library_text.h"
#include "carry/route/transfer_call.h"
#include "carry/commands/replay_options.h"
#include "carry/routes/routes_load.h"
#include "carry/text/values.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

constexpr int32_t kKey = 0x43415250;  // the library instance of a replay
constexpr std::string_view kReasonSuffix = ".reason.txt";
const char kDuplicates[] = "DUBL\\";

bool IsReasonFile(const std::string& name) {
    return name.size() > kReasonSuffix.size() &&
           Lower(name.substr(name.size() - kReasonSuffix.size())) == kReasonSuffix;
}

// The name a file had before the quarantine: one the library put into the DUBL folder
// carries a time stamp and "-" in front of it.
std::string OriginalName(const std::string& name, bool inDuplicates) {
    if (!inDuplicates) return name;
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits + 1 >= name.size() || name[digits] != '-') return name;
    return name.substr(digits + 1);
}

void Print(const char* what, const std::vector<Field>& fields) {
    std::string line = what;
    for (const Field& f : fields) line += " " + f.key + "=" + QuotedValue(f.value);
    std::printf("%s\n", line.c_str());
}

// Moves `name` of `dir` into `incoming` through the library, as the quarantine moved it
// out: for a failed directory on another volume, where a rename cannot go. The library
// refuses a name the incoming directory holds and deletes the source only once the copy
// is whole. Empty when it is done, else why not.
std::string MoveThroughLibrary(const std::string& dir, const std::string& name,
                               const std::string& incoming) {
    InitFileLib(kKey, 1);
    const CarryString from = Str(dir), to = Str(incoming), mask = Str(name), none = Str("");
    std::string failure;
    TFileInfoRec rec{};
    if (SetCurrentDirectory(kKey, &from)) {
        SetCurrentMask(kKey, &mask);
        RescanSearchDirectory(kKey);
        GetFirstFile(&rec, kKey);
    }
    // A mask may match other names too (through short names): only this one will do.
    if (rec.NameLength == 0 || RecordName(rec) != carry::host::UpperAnsi(name))
        failure = "the library does not take it (held open, or named past a record's 30 characters)";
    else if (!CopyFileExt(kKey, &from, &to, &none, rec, &none, 1, 0, 0))
        failure = LibraryMessage(kKey);
    CloseFileLib(kKey);
    return failure;
}

struct Counts {
    unsigned back = 0;
    unsigned kept = 0;
};

void ReplayDirectory(const Route& route, const std::string& dir, bool inDuplicates,
                     Counts& counts) {
    for (const carry::host::ListedName& listed : carry::host::ListFileNames(dir, {"*"})) {
        if (!listed.ansiHolds || IsReasonFile(listed.ansi)) continue;
        const std::string name = OriginalName(listed.ansi, inDuplicates);
        const std::string from = dir + listed.ansi, to = route.incoming + name;
        std::vector<Field> fields = {{"route", route.name},
                                     {"name", carry::host::AnsiToUtf8(name)},
                                     {"from", carry::host::AnsiToUtf8(dir)}};
        std::string refusal;
        if (carry::host::IsFilePath(to))
            refusal = "the incoming directory already holds this name";
        else if (!carry::host::RenameFile(from, to))
            refusal = inDuplicates ? std::string("cannot be renamed into the incoming directory")
                                   : MoveThroughLibrary(dir, name, route.incoming);
        if (!refusal.empty()) {
            ++counts.kept;
            fields.push_back({"reason", refusal + "; left in the failed directory"});
            Print("kept", fields);
            continue;
        }
        ++counts.back;
        fields.push_back({"to", carry::host::AnsiToUtf8(route.incoming)});
        const std::string reason = from + std::string(kReasonSuffix);
        if (carry::host::IsFilePath(reason) && !carry::host::RemoveFile(reason))
            fields.push_back({"note", "its reason file cannot be deleted"});
        Print("replayed", fields);
    }
}

}  // namespace

int RunReplay(const std::vector<std::string>& args) {
    ReplayOptions o;
    std::string error;
    bool help = false;
    if (!ParseReplayOptions(args, o, error, help)) {
        std::fprintf(stderr, "carry replay: %s\nSee carry replay --help.\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(ReplayUsageText(), stdout);
        return 0;
    }
    if (!o.routesFile.empty()) {
        WatchSettings settings;
        if (!LoadRoutesFile(o.routesFile, o.routes, settings, error)) {
            std::fprintf(stderr, "carry replay: %s\n", error.c_str());
            return 2;
        }
    }
    Counts counts;
    for (const Route& route : o.routes) {
        if (route.failed.empty()) continue;
        if (!carry::host::IsDirectoryPath(route.incoming)) {
            std::fprintf(stderr, "carry replay: route %s: no incoming directory %s\n",
                         route.name.c_str(), carry::host::AnsiToUtf8(route.incoming).c_str());
            ++counts.kept;
            continue;
        }
        ReplayDirectory(route, route.failed, false, counts);
        ReplayDirectory(route, route.failed + kDuplicates, true, counts);
    }
    std::printf("replay: %u files back in their incoming directories, %u left in the failed "
                "directories\n",
                counts.back, counts.kept);
    std::fflush(stdout);
    return counts.kept == 0 ? 0 : 1;
}

}  // namespace carryhost
