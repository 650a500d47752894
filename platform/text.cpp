/*
 * Wraps system text calls through the Sys gate, so an injected failure takes the same path as a
 * real one.
 */
#include "platform/text.h"

#include "platform/syscalls.h"

namespace carry::platform {

std::string UpperAnsi(std::string text) {
    if (!text.empty()) Sys::CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

int CompareNames(const std::string& a, const std::string& b) {
    const int r = Sys::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                                      static_cast<int>(a.size()), b.data(),
                                      static_cast<int>(b.size()));
    if (r == 0) return a.compare(b);  // the comparison failed: fall back to byte order
    // The system answers 1, 2 or 3 and CSTR_EQUAL is 2, so this gives -1, 0 or 1.
    return r - CSTR_EQUAL;
}

std::string LongTimeNow() {
    SYSTEMTIME now{};
    Sys::GetLocalTime(&now);
    char buffer[128];
    const int n = Sys::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, buffer,
                                      static_cast<int>(sizeof buffer));
    if (n <= 0) return {};
    // The count includes the terminating zero: 9 for 14:35:07, of which 8 characters are kept.
    return std::string(buffer, static_cast<size_t>(n - 1));
}

unsigned AnsiCodePage() { return Sys::GetACP(); }

void YieldTimeSlice() { Sys::Sleep(0); }

}  // namespace carry::platform
