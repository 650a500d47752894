/*
 * Maps a log event, by its name, to a message id and a list of strings taken from its fields. A
 * string's position in the list ties it to %1, %2 and so on, so the order in each branch must
 * match the message text of that id. Lookups give an empty string for a missing field, which keeps
 * the later strings in their places.
 */
#include "carry/report/system_events.h"

#include "carry_events.h"  // the ids, generated from carry_events.mc

namespace carryhost {
namespace {

// If a key occurs twice, the first field with it wins.
std::string Value(const std::vector<Field>& fields, const std::string& key) {
    for (const Field& f : fields)
        if (f.key == key) return f.value;
    return {};
}

// The text without `suffix` at its end.
std::string Without(std::string text, const std::string& suffix) {
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.resize(text.size() - suffix.size());
    return text;
}

// The directory a route event names second, after the route: its role and path.
std::vector<std::string> RouteAndDirectory(const std::vector<Field>& fields) {
    const Field none;
    // The directory is taken by position, not by key, because its key is the role and is itself
    // one of the strings. Without a second field both role and path come out empty.
    const Field& dir = fields.size() > 1 ? fields[1] : none;
    return {Value(fields, "route"), dir.key, dir.value};
}

}  // namespace

std::optional<SystemEvent> SystemEventFor(const std::string& event, const std::vector<Field>& f) {
    if (event == "start")
        return SystemEvent{CARRY_EVENT_STARTED,
                           {Value(f, "routes"), Value(f, "interval"), Value(f, "stop-file")}};
    if (event == "stop")
        return SystemEvent{CARRY_EVENT_STOPPED,
                           {Value(f, "reason"), Value(f, "moved"), Value(f, "copied"),
                            Value(f, "current"), Value(f, "bytes"), Value(f, "failed-attempts"),
                            Value(f, "quarantined"), Value(f, "failing")}};
    if (event == "not-started") {
        const std::string reason = Value(f, "reason"), file = Value(f, "file"), line = Value(f, "line");
        // Without a line number the refusal is not tied to a place in a file, so the reason alone
        // is reported.
        if (line.empty()) return SystemEvent{CARRY_EVENT_NOT_STARTED, {reason}};
        const std::string prefix = file + ":" + line + ": ";
        const std::string fault = reason.rfind(prefix, 0) == 0 ? reason.substr(prefix.size()) : reason;
        return SystemEvent{CARRY_EVENT_ROUTES_REFUSED, {file, line, fault}};
    }
    if (event == "paused") {
        std::vector<std::string> s = RouteAndDirectory(f);
        // The ending must match to the letter; a reason worded differently keeps its full text.
        s.push_back(Without(Value(f, "reason"), "; probed at each poll"));
        s.push_back(Value(f, "name"));
        return SystemEvent{CARRY_EVENT_PAUSED, s};
    }
    if (event == "resumed") {
        std::vector<std::string> s = RouteAndDirectory(f);
        s.push_back(Value(f, "paused-for"));
        return SystemEvent{CARRY_EVENT_RESUMED, s};
    }
    if (event == "missing") return SystemEvent{CARRY_EVENT_MISSING, RouteAndDirectory(f)};
    if (event == "found") return SystemEvent{CARRY_EVENT_FOUND, RouteAndDirectory(f)};
    if (event == "quarantined")
        return SystemEvent{CARRY_EVENT_QUARANTINED,
                           {Value(f, "route"), Value(f, "name"), Value(f, "size"), Value(f, "to"),
                            Value(f, "reason")}};
    if (event == "quarantine-failed")
        return SystemEvent{CARRY_EVENT_QUARANTINE_FAILED,
                           {Value(f, "route"), Value(f, "name"), Value(f, "failed"),
                            Value(f, "message"), Value(f, "incoming")}};
    // Other events, such as "warning", stay in carry's own log only.
    return std::nullopt;
}

}  // namespace carryhost
