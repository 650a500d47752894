// Windows-1251 text (the library's messages, whatever the system's code page) converted to
// UTF-8 for the console.
#pragma once
#include <string>
#include <string_view>

namespace carryhost {

std::string Cp1251ToUtf8(std::string_view text);

}  // namespace carryhost
