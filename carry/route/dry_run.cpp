/*
 * Works out what one poll of a route would do with each file listed in its incoming directory, and
 * turns the result into console lines. PlanPoll checks the directories, then judges the files in
 * listing order against a running account of free space, so an earlier delivery can decide the
 * answer for a later file. PlanLines reads the finished plan and the route and asks the file
 * system nothing. The two share the action words as plain text, so a word changed in one has to be
 * changed in the other.
 */
#include "carry/route/dry_run.h"

#include <cstdio>
#include <map>

#include "carry/report/event_line.h"
#include "carry/route/destination_probe.h"
#include "carry/route/name_rules.h"
#include "carry/route/settle.h"
#include "carry/text/values.h"
#include "platform/host/clock.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", s);
    return text;
}

}  // namespace

PollPlan PlanPoll(const Route& route) {
    PollPlan plan;
    const std::string roles[] = {"incoming", "destination", "second", "staging"};
    const std::string* dirs[] = {&route.incoming, &route.dest, &route.second, &route.stage};
    bool deliverable = true;
    for (int i = 0; i < 4; ++i) {
        // An empty name means the route has no such directory, so it is not reported as missing.
        if (dirs[i]->empty() || carry::host::IsDirectoryPath(*dirs[i])) continue;
        plan.missing.push_back(roles[i] + " " + *dirs[i]);
        if (i == 0) return plan;  // nothing to list
        // The listing goes on, so that exclusions, refusals and settling files are still told;
        // what is left after those becomes "paused".
        deliverable = false;
    }
    const std::vector<std::string> exclude = ExcludeMasks(route.exclude);
    // The room left in each directory a file goes into, once the files before it are in.
    std::map<std::string, int64_t> room;
    for (const RoleDirectory& role : DeliveryDirectories(route))
        if (deliverable) room[role.dir] = FreeBytesFor(role.dir);
    SettleBook settle(route.settleMs);
    const uint64_t wallNow = carry::host::FileTimeNow();
    for (const carry::host::ListedName& listed :
         carry::host::ListFileNames(route.incoming, SplitMasks(route.masks))) {
        PlannedFile file{"deliver", listed.utf8, listed.size, {}};
        const std::string upper = UpperName(listed);
        // The first rule that matches decides. Size is judged only after the settle test, so a
        // file still waiting to settle is reported as waiting even when its size would be refused.
        if (Excluded(upper, exclude)) {
            file.action = "exclude";
            file.why = "matches an exclude mask (" + route.exclude + ")";
        } else if (const char* reason = UntakeableReason(listed)) {
            file.action = "refuse";
            file.why = std::string(reason) + "; left where it is";
        } else if (!settle.Listed(upper, listed.size, listed.lastWrite, wallNow, 0)) {
            file.action = "wait-settle";
            // File times count 100 ns, so 25,000,000 units are 2.5 s. Both times are unsigned: a
            // last write later than this host's clock would wrap to a huge age, and counts as 0
            // instead.
            const double age = wallNow >= listed.lastWrite ? (wallNow - listed.lastWrite) / 1e7 : 0;
            file.why = "last written " + Seconds(age) + " ago; settle " +
                       Seconds(route.settleMs / 1000.0);
        } else if (const char* empty = SettledSizeReason(listed.size)) {
            file.action = "refuse";
            file.why = std::string(empty) + "; left where it is";
        } else if (!deliverable) {
            // Has to come before the room test: with a directory missing `room` was never filled,
            // and its lookup would give 0 and report a lack of room.
            file.action = "paused";
            file.why = "a directory it goes into is missing";
        } else {
            for (const RoleDirectory& role : DeliveryDirectories(route)) {
                const int64_t free = room[role.dir];
                const uint64_t need = listed.size + kLibraryFreeSpaceReserve;
                // Free space equal to `need` is still too little, as in ProbeDestinations: a file
                // of 1,000 bytes needs 257,001 free.
                if (free >= 0 && static_cast<uint64_t>(free) > need) continue;
                file.action = "wait-room";
                file.why = free < 0 ? "the free space of " + carry::host::AnsiToUtf8(role.dir) +
                                          " cannot be told"
                                    : "no room in " + carry::host::AnsiToUtf8(role.dir) + ": " +
                                          std::to_string(free) + " bytes free, " +
                                          std::to_string(need + 1) + " needed";
                break;
            }
            if (std::string(file.action) == "deliver") {
                // Only a file that would be delivered uses up room, and only its size, not the
                // reserve. With 1,000,000 bytes free, a file of 300,000 leaves 700,000; a
                // following one of 500,000 needs 756,001 and waits, while a smaller one after it
                // may still go.
                for (const RoleDirectory& role : DeliveryDirectories(route))
                    room[role.dir] -= static_cast<int64_t>(listed.size);
                // The name is appended directly, so `dest` must end in a backslash. A name already
                // there adds a note and leaves the action "deliver".
                if (carry::host::IsFilePath(route.dest + listed.ansi))
                    file.why = route.destDubl ? "the destination holds the name: into its DUBL folder"
                                              : "the destination holds the name: the library "
                                                "refuses it unless it is this very file";
            }
        }
        plan.files.push_back(std::move(file));
    }
    return plan;
}

std::vector<std::string> PlanLines(const Route& route, const PollPlan& plan) {
    std::vector<std::string> lines;
    auto head = [&](const char* action) {
        std::vector<Field> fields;
        if (!route.name.empty()) fields.push_back({"route", route.name});
        return std::pair<std::string, std::vector<Field>>{std::string("dry-run ") + action, fields};
    };
    for (const std::string& missing : plan.missing) {
        auto [event, fields] = head("missing");
        // The role is one word, so the first space ends it and later spaces stay in the directory:
        // "second D:\out box\" gives the field `second` with the value D:\out box\.
        const size_t space = missing.find(' ');
        fields.push_back({missing.substr(0, space), carry::host::AnsiToUtf8(missing.substr(space + 1))});
        fields.push_back({"reason", "directory not found; the route would pause"});
        // Drops the first character of the event line, which must not be empty: substr(1) throws
        // on an empty string.
        lines.push_back(EventLine("", event, fields).substr(1));
    }
    std::map<std::string, int> counts;
    for (const PlannedFile& f : plan.files) {
        auto [event, fields] = head(f.action);
        fields.push_back({"name", f.name});
        fields.push_back({"size", std::to_string(f.size)});
        if (std::string(f.action) == "deliver") {
            fields.push_back({route.move ? "move-to" : "copy-to", carry::host::AnsiToUtf8(route.dest)});
            if (!route.second.empty())
                fields.push_back({"second", carry::host::AnsiToUtf8(route.second)});
            if (!f.why.empty()) fields.push_back({"note", f.why});
        } else {
            fields.push_back({"reason", f.why});
        }
        ++counts[f.action];
        lines.push_back(EventLine("", event, fields).substr(1));
    }
    std::string summary = "dry run" + (route.name.empty() ? std::string() : " of route " + route.name) +
                          ": " + std::to_string(plan.files.size()) + " files";
    // Fixes the order of the counts and leaves out those that are zero. An action not listed here
    // would still count in the total of files but have no figure of its own.
    for (const char* action : {"deliver", "wait-settle", "exclude", "refuse", "wait-room", "paused"})
        if (counts[action] != 0) summary += ", " + std::to_string(counts[action]) + " " + action;
    lines.push_back(summary + "; nothing was changed");
    return lines;
}

}  // namespace carryhost
