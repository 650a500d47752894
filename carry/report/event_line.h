// One line of the watch's log: a local timestamp, the event, then key=value fields.
//
//   2026-12-23 17:40:05 moved route=in1 name=A.TXT size=1234 to="E:\my out\"
//
// A value that is empty or holds a space, a tab or a double quote is written in double
// quotes, with each double quote inside doubled.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carryhost {

struct Field {
    std::string key;
    std::string value;
};

// The value as the log writes it.
std::string QuotedValue(std::string_view value);
// The whole line, without its line end.
std::string EventLine(const std::string& timestamp, const std::string& event,
                      const std::vector<Field>& fields);

}  // namespace carryhost
