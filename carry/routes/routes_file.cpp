/*
 * Turns the INI text of a routes file into Route values, stopping at the first fault. Text that
 * may be UTF-8 goes through RoutesTextInAnsi first; it keeps the line breaks, so the line numbers
 * in errors agree between the two steps. ParseRoutesText then feeds one Parser line by line and
 * finishes with End(). A route is filled in place and reaches the caller's vector only when the
 * next section header or the end of the text closes it, so after a failure the vector may hold the
 * routes closed before the fault.
 */
#include "carry/routes/routes_file.h"

#include <cctype>
#include <map>
#include <functional>

#include "carry/text/values.h"

namespace carryhost {
namespace {

constexpr size_t kMaxRouteName = 32;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr const char* kKeys =
    "incoming, destination, second, staging, masks, batch, move, dubl, second-dubl, compare, "
    "failed, attempts, settle, exclude, workers; before the first route: status";

bool ValidRouteName(std::string_view name) {
    if (name.empty() || name.size() > kMaxRouteName) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// Carries the state between lines: the route being filled, the keys seen in its section and the
// route names seen so far. Line() takes the lines in order, then End() is called once; without it
// the last route would not be stored.
class Parser {
public:
    Parser(const std::string& file, std::vector<Route>& routes, WatchSettings& watch,
           std::string& error)
        : file_(file), routes_(routes), watch_(watch), error_(error) {}

    bool Line(std::string_view raw, int number) {
        line_ = number;
        const std::string_view text = Trimmed(raw);
        if (text.empty() || text.front() == ';' || text.front() == '#') return true;
        if (text.front() == '[') return Section(text);
        // Splits at the first '=', so a value may contain others: "masks = a=b" gives the key
        // masks and the value a=b.
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos)
            return Fail("expected [route name], key = value, or a comment");
        // Reached only before the first header: Section() closes the old route and opens the new
        // one in the same call, or fails and ends the parse.
        if (!inRoute_) return WatchSetting(Lower(Trimmed(text.substr(0, eq))),
                                           std::string(Trimmed(text.substr(eq + 1))));
        return Setting(Lower(Trimmed(text.substr(0, eq))), std::string(Trimmed(text.substr(eq + 1))));
    }

    bool End() {
        if (inRoute_ && !CloseRoute()) return false;
        if (routes_.empty()) {
            error_ = file_ + ": no routes; a route starts with [name]";
            return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& what) {
        error_ = file_ + ":" + std::to_string(line_) + ": " + what;
        return false;
    }

    bool Section(std::string_view text) {
        if (text.back() != ']') return Fail("a section header ends with ]");
        const std::string_view name = Trimmed(text.substr(1, text.size() - 2));
        if (!ValidRouteName(name))
            return Fail("a route name has 1 to 32 letters, digits, '-', '_' or '.'");
        // The previous route has to be stored before route_ is overwritten below. A directory
        // missing from it is therefore reported ahead of a duplicate name on this header.
        if (inRoute_ && !CloseRoute()) return false;
        const std::string key = Lower(name);
        if (const auto it = names_.find(key); it != names_.end())
            return Fail("route [" + std::string(name) + "] is already defined on line " +
                        std::to_string(it->second));
        names_[key] = line_;
        Route fresh;
        fresh.name = std::string(name);
        route_ = std::move(fresh);
        keys_.clear();
        sectionLine_ = line_;
        inRoute_ = true;
        return true;
    }

    bool Directory(const std::string& key, const std::string& value, std::string& out) {
        if (value.empty()) return Fail(key + " needs a directory");
        out = AsDirectory(value);
        // Measured after AsDirectory(), so the limit holds for the text that is stored, not the
        // text that was typed.
        if (out.size() > kMaxDirectory)
            return Fail(key + " is longer than " + std::to_string(kMaxDirectory) + " characters");
        return true;
    }

    bool Flag(const std::string& key, const std::string& value, bool& out) {
        if (!ParseYesNo(value, out)) return Fail(key + " takes yes or no, not \"" + value + "\"");
        return true;
    }

    // The watch's own keys, before the first route.
    bool WatchSetting(const std::string& key, const std::string& value) {
        if (key != "status")
            return Fail("a setting outside a route section; start one with [name] (before the "
                        "first route only status may be set)");
        if (value.empty()) return Fail("status needs a file");
        // A non-empty name marks status as set. That works because an empty value is refused just
        // above and ParseRoutesText() resets watch before the first line.
        if (!watch_.statusFile.empty()) return Fail("status is already set");
        watch_.statusFile = value;
        return true;
    }

    // Takes one key of the open section; a key may appear once per section, as keys_ is cleared at
    // each header. A new key needs a branch here and a mention in kKeys, which the unknown-key
    // error prints.
    bool Setting(const std::string& key, const std::string& value) {
        if (const auto it = keys_.find(key); it != keys_.end())
            return Fail(key + " is already set on line " + std::to_string(it->second));
        keys_[key] = line_;
        if (key == "incoming") return Directory(key, value, route_.incoming);
        if (key == "destination") return Directory(key, value, route_.dest);
        if (key == "second") return Directory(key, value, route_.second);
        if (key == "staging") return Directory(key, value, route_.stage);
        if (key == "failed") {
            // Leaves route_.failed empty and sets noFailed_, so that CloseRoute() can tell "none
            // wanted" from "not given" and does not fill in the default.
            if (Lower(value) == kNoFailedDirectory) {
                noFailed_ = true;
                return true;
            }
            return Directory(key, value, route_.failed);
        }
        if (key == "masks") {
            if (SplitMasks(value).empty()) return Fail("masks needs at least one mask");
            if (value.size() > kMaxMasks)
                return Fail("masks is longer than " + std::to_string(kMaxMasks) + " characters");
            route_.masks = value;
            return true;
        }
        if (key == "batch") {
            if (!ParseCount(value, 1, kMaxBatch, route_.batch))
                return Fail("batch takes a number from 1 to " + std::to_string(kMaxBatch));
            return true;
        }
        if (key == "attempts") {
            if (!ParseCount(value, 1, kMaxAttempts, route_.attempts))
                return Fail("attempts takes a number from 1 to " + std::to_string(kMaxAttempts));
            return true;
        }
        if (key == "workers") {
            if (!ParseCount(value, 1, kMaxWorkers, route_.workers))
                return Fail("workers takes a number from 1 to " + std::to_string(kMaxWorkers));
            return true;
        }
        if (key == "settle") {
            // The limit is a constant in milliseconds, but the message spells it out in seconds,
            // so the two have to change together.
            if (!ParseSeconds(value, 0, kMaxSettleMs, route_.settleMs))
                return Fail("settle takes seconds from 0 to 3600, not \"" + value + "\"");
            return true;
        }
        if (key == "exclude") {
            if (value.size() > kMaxMasks)
                return Fail("exclude is longer than " + std::to_string(kMaxMasks) + " characters");
            route_.exclude = value;
            return true;
        }
        if (key == "move") return Flag(key, value, route_.move);
        if (key == "dubl") return Flag(key, value, route_.destDubl);
        if (key == "second-dubl") return Flag(key, value, route_.secondDubl);
        if (key == "compare") return Flag(key, value, route_.compare);
        return Fail("unknown key \"" + key + "\"; the keys are " + kKeys);
    }

    bool CloseRoute() {
        const int at = line_;
        line_ = sectionLine_;
        const char* missing = route_.incoming.empty() ? "incoming" : route_.dest.empty() ? "destination" : nullptr;
        if (missing != nullptr)
            return Fail("route [" + route_.name + "] has no " + missing + " directory");
        // Section() records line_ for the new header right after this call, so the borrowed value
        // has to be put back.
        line_ = at;
        if (route_.failed.empty() && !noFailed_) route_.failed = DefaultFailedDirectory(route_.incoming);
        if (route_.failed.size() > kMaxDirectory)
            return Fail("the failed directory of route [" + route_.name + "] is longer than " +
                        std::to_string(kMaxDirectory) + " characters");
        routes_.push_back(route_);
        inRoute_ = false;
        noFailed_ = false;
        return true;
    }

    const std::string& file_;
    std::vector<Route>& routes_;
    WatchSettings& watch_;
    std::string& error_;
    Route route_;
    std::map<std::string, int> keys_;   // key -> line, in the open section
    std::map<std::string, int> names_;  // lower-cased route name -> line
    int line_ = 0;
    int sectionLine_ = 0;
    bool inRoute_ = false;
    bool noFailed_ = false;
};

// True for well-formed UTF-8 with at least one non-ASCII byte. The bytes C3 A9 pass as one
// two-byte sequence; E9 followed by an ASCII letter fails, because E9 calls for two continuation
// bytes, and such text is then taken as ANSI.
bool ValidUtf8WithNonAscii(std::string_view text) {
    bool nonAscii = false;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        // Lead bytes of 2, 3 and 4 byte sequences, without overlong or surrogate forms.
        size_t more = 0;
        // These bounds narrow only the first continuation byte; later ones take the full 80 to BF.
        // After F4 the first may be at most 8F, which ends the range at U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) more = 1;
        else if (b == 0xE0) more = 2, low = 0xA0;
        else if (b >= 0xE1 && b <= 0xEC) more = 2;
        else if (b == 0xED) more = 2, high = 0x9F;
        else if (b >= 0xEE && b <= 0xEF) more = 2;
        else if (b == 0xF0) more = 3, low = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) more = 3;
        else if (b == 0xF4) more = 3, high = 0x8F;
        else return false;
        for (size_t k = 1; k <= more; ++k) {
            if (i + k >= text.size()) return false;
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += more + 1;
    }
    return nonAscii;
}

}  // namespace

bool RoutesTextInAnsi(std::string_view text, const std::string& file,
                      const std::function<bool(std::string_view, std::string&)>& utf8ToAnsi,
                      std::string& ansi, std::string& error) {
    const bool marked = text.substr(0, 3) == kUtf8Mark;
    if (marked) text.remove_prefix(3);
    if (!marked && !ValidUtf8WithNonAscii(text)) {
        ansi.assign(text);
        return true;
    }
    ansi.clear();
    int number = 0;
    size_t start = 0;
    // The pass with start equal to the size gives text that ends in a newline a last, empty line.
    // No newline is added after that line, so the output has as many line breaks as the splitting
    // found.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        ++number;
        std::string converted;
        if (!utf8ToAnsi(line, converted)) {
            error = file + ":" + std::to_string(number) +
                    ": a character that the ANSI code page cannot hold (the file is read as "
                    "UTF-8; the library's paths are in the ANSI code page)";
            return false;
        }
        ansi += converted;
        if (end < text.size()) ansi.push_back('\n');
        start = end + 1;
    }
    return true;
}

// Matches the whole file name as a prefix rather than looking for the first colon, since a path
// such as D:\r.ini has one of its own. For "D:\r.ini:12: what" the digits start at position 9 and
// end before 11, which gives "12".
std::string FaultLine(const std::string& error, const std::string& file) {
    if (error.size() <= file.size() + 1 || error.compare(0, file.size(), file) != 0 ||
        error[file.size()] != ':')
        return {};
    size_t end = file.size() + 1;
    while (end < error.size() && std::isdigit(static_cast<unsigned char>(error[end]))) ++end;
    if (end == file.size() + 1 || error.compare(end, 2, ": ") != 0) return {};
    return error.substr(file.size() + 1, end - file.size() - 1);
}

bool ParseRoutesText(std::string_view text, const std::string& file, std::vector<Route>& routes,
                     std::string& error) {
    // A status line is still checked for faults, but its value is dropped with this local.
    WatchSettings watch;
    return ParseRoutesText(text, file, routes, watch, error);
}

bool ParseRoutesText(std::string_view text, const std::string& file, std::vector<Route>& routes,
                     WatchSettings& watch, std::string& error) {
    // Both outputs are reset so that nothing from an earlier parse remains; error is not touched
    // on success.
    routes.clear();
    watch = WatchSettings{};
    Parser parser(file, routes, watch, error);
    if (text.substr(0, 3) == kUtf8Mark) text.remove_prefix(3);
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!parser.Line(line, ++number)) return false;
        start = end + 1;
    }
    return parser.End();
}

}  // namespace carryhost
