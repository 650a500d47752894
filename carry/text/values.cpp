/*
 * Turns the text of options and settings into numbers, flags and normalized strings. The four
 * parsers share one contract: they return false on bad text and write the output argument only on
 * success, so a default already in it survives a failure. Totals are built in 64 bits and checked
 * against the caller's range before any narrowing. The string_view from Trimmed points into the
 * caller's text and is valid only as long as that text.
 */
#include "carry/text/values.h"

#include <cctype>

namespace carryhost {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool ParseCount(std::string_view text, uint32_t low, uint32_t high, uint32_t& value) {
    // Ten digits cover the whole uint32_t range and cannot overflow the 64-bit total. The limit
    // counts characters, so 00000000001 is refused despite its small value.
    if (text.empty() || text.size() > 10) return false;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n < low || n > high) return false;
    value = static_cast<uint32_t>(n);
    return true;
}

bool ParseByteSize(std::string_view text, uint64_t low, uint64_t high, uint64_t& bytes) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Leading blanks or a sign leave no digits and are refused here; "1.5 MB" passes this test but
    // fails below, because its unit reads ".5 mb".
    if (digits == 0 || digits > 10) return false;
    uint64_t n = 0;
    for (char c : text.substr(0, digits)) n = n * 10 + static_cast<uint64_t>(c - '0');
    // Blanks may separate number and unit: "64 KB" leaves "kb", and 64 shifted by 10 gives 65536.
    const std::string unit = Lower(Trimmed(text.substr(digits)));
    int shift = 0;
    if (unit == "k" || unit == "kb") shift = 10;
    else if (unit == "m" || unit == "mb") shift = 20;
    else if (unit == "g" || unit == "gb") shift = 30;
    else if (!unit.empty() && unit != "b") return false;
    n <<= shift;  // at most 10 digits and 30 bits: no overflow
    if (n < low || n > high) return false;
    bytes = n;
    return true;
}

bool ParseSeconds(std::string_view text, uint32_t lowMs, uint32_t highMs, uint32_t& ms) {
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{}
                                                                     : text.substr(dot + 1);
    // A lone dot is refused, while ".5" gives 500 ms and "2." gives 2000 ms.
    if (whole.empty() && fraction.empty()) return false;
    if (whole.size() > 7 || fraction.size() > 3) return false;
    uint64_t total = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        total = total * 10 + static_cast<uint64_t>(c - '0');
    }
    total *= 1000;
    // The weight of a fraction digit falls from 100 to 10 to 1, so "0.25" adds 200 + 50 = 250 ms.
    uint64_t scale = 100;
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        total += static_cast<uint64_t>(c - '0') * scale;
        scale /= 10;
    }
    if (total < lowMs || total > highMs) return false;
    ms = static_cast<uint32_t>(total);
    return true;
}

std::string Lower(std::string_view text) {
    std::string out;
    // The cast matters for bytes above 127: passing a negative char to tolower is undefined
    // behavior.
    for (char c : text) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

bool ParseYesNo(std::string_view text, bool& value) {
    const std::string word = Lower(text);
    if (word == "yes" || word == "true" || word == "on" || word == "1") {
        value = true;
        return true;
    }
    if (word == "no" || word == "false" || word == "off" || word == "0") {
        value = false;
        return true;
    }
    return false;
}

std::string AsDirectory(std::string dir) {
    // Only a final slash is changed; inner ones stay. An empty directory stays empty instead of
    // becoming the root.
    if (!dir.empty() && dir.back() == '/') dir.back() = '\\';
    if (!dir.empty() && dir.back() != '\\') dir.push_back('\\');
    return dir;
}

std::vector<std::string> SplitMasks(std::string_view masks) {
    // The library trims every control character and the space.
    auto trim = [](std::string_view t) {
        while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
        while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
        return t;
    };
    std::vector<std::string> pieces;
    // Without a comma the text is kept untrimmed, even when empty; "," alone gives an empty list.
    if (masks.find(',') == std::string_view::npos) {
        pieces.emplace_back(masks);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t comma = masks.find(',', start);
        // After the last comma the count is npos - start, which substr cuts to the rest of the
        // text.
        const std::string_view piece = trim(masks.substr(start, comma - start));
        if (!piece.empty()) pieces.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pieces;
}

}  // namespace carryhost
