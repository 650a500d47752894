// Text services of the system: ANSI upper-casing, locale-aware name comparison, clock.
#pragma once
#include <string>

namespace carry::platform {

// Upper-cases ANSI text by the system's code page (Cyrillic of Windows-1251 included).
std::string UpperAnsi(std::string text);
// Case-insensitive comparison for the user's default locale: <0, 0 or >0.
int CompareNames(const std::string& a, const std::string& b);
// The current local time written in the user's long time format (for example 14:35:07,
// or 2:35:07 PM under a 12-hour format); empty when the system cannot write it.
std::string LongTimeNow();
// The system's ANSI code page (1251 under a Russian locale).
unsigned AnsiCodePage();
// Gives up the rest of the thread's time slice.
void YieldTimeSlice();

}  // namespace carry::platform
