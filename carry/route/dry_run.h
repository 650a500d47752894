// A dry run of one poll of a route: what it would do with each file of its incoming
// directory, found without changing anything. No library instance takes the files, no
// directory is created and no probe file written: the directory is listed, each name
// judged by the route's rules (name_rules.h), its settle time read from its last-write
// time, and the room it needs compared with the free space of the directories it would
// go into, less what the files before it would take.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "carry/route/route.h"

namespace carryhost {

struct PlannedFile {
    const char* action;  // "deliver", "wait-settle", "exclude", "refuse", "wait-room", "paused"
    std::string name;    // UTF-8, as listed
    uint64_t size = 0;
    std::string why;     // for all but deliver: the reason; for deliver, a note or empty
};

struct PollPlan {
    std::vector<std::string> missing;  // "ROLE DIR" of each of the route's missing directories
    std::vector<PlannedFile> files;    // in listing order, the order a poll takes them
};

// What a poll of `route` would do now.
PollPlan PlanPoll(const Route& route);

// The plan as the console shows it: a line per missing directory and per file, then the
// route's summary. `route.name` empty (the one-shot drain): no route field.
std::vector<std::string> PlanLines(const Route& route, const PollPlan& plan);

}  // namespace carryhost
