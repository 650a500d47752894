/*
 * Joins timestamp, event and fields with single spaces; values pass through the quoting step, keys
 * are written as they are.
 */
#include "carry/report/event_line.h"

namespace carryhost {

std::string QuotedValue(std::string_view value) {
    const bool plain = !value.empty() && value.find_first_of(" \t\"") == std::string_view::npos;
    if (plain) return std::string(value);
    std::string out = "\"";
    // The value a"b comes out as "a""b", and an empty value as a bare pair of quotes.
    for (char c : value) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string EventLine(const std::string& timestamp, const std::string& event,
                      const std::vector<Field>& fields) {
    std::string line = timestamp + " " + event;
    for (const Field& f : fields) line += " " + f.key + "=" + QuotedValue(f.value);
    return line;
}

}  // namespace carryhost
