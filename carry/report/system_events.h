// Which of the watch's events the Windows event log receives, as which event of carry's
// message table (carry_events.mc) and with which strings: the start, the stop, a start
// refused, a route paused and resumed, and each quarantine.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "carry/report/event_line.h"

namespace carryhost {

struct SystemEvent {
    uint32_t id;                       // as the message compiler numbers it, severity included
    std::vector<std::string> strings;  // %1, %2, ... of its text, UTF-8
};

// The system event of one line of the log, `event` with its `fields` as the log writes
// them; nothing for the events the event log does not take. A field that is missing gives
// an empty string, so the event always has every string its text names.
std::optional<SystemEvent> SystemEventFor(const std::string& event, const std::vector<Field>& fields);

}  // namespace carryhost
