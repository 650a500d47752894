/*
 * Parses the INI text of a routes file into Route values and stops at the first fault.
 * ParseRoutesText cuts the text into lines, hands them to one Parser in order and finishes with
 * End(). Section headers open a route, settings fill it, and the next header or the end of the
 * text closes it and appends it to the caller's vector. The text is taken byte for byte with no
 * conversion, so a file with a UTF-8 byte-order mark is accepted only while its headers and
 * settings are plain ASCII.
 */
#include "carry/routes_file.h"

#include <cctype>
#include <map>

#include "carry/values.h"

namespace carryhost {
namespace {

constexpr size_t kMaxRouteName = 32;
constexpr const char* kKeys =
    "incoming, destination, second, staging, masks, batch, move, dubl, second-dubl, compare, "
    "failed, attempts";

bool ValidRouteName(std::string_view name) {
    if (name.empty() || name.size() > kMaxRouteName) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// Keeps references to the caller's file name, routes and error, which must outlive it. After the
// first false from Line() the parse is over, and the routes closed before the fault stay in the
// vector.
class Parser {
public:
    Parser(const std::string& file, std::vector<Route>& routes, std::string& error)
        : file_(file), routes_(routes), error_(error) {}

    bool Line(std::string_view raw, int number) {
        line_ = number;
        const std::string_view text = Trimmed(raw);
        if (text.empty() || text.front() == ';' || text.front() == '#') return true;
        // Comes after the comment test on purpose: non-ASCII text in a comment does no harm and
        // passes, while in a header or setting it would end up in a name or path in the wrong
        // encoding.
        if (utf8_)
            for (char c : text)
                if (static_cast<unsigned char>(c) >= 0x80)
                    return Fail("non-ASCII text in a file saved as UTF-8 with a byte-order mark; "
                                "save the routes file in the ANSI code page");
        if (text.front() == '[') return Section(text);
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos)
            return Fail("expected [route name], key = value, or a comment");
        if (!inRoute_) return Fail("a setting outside a route section; start one with [name]");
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

    void MarkUtf8() { utf8_ = true; }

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
        // Closing comes before route_ is reset, or the previous route would be lost. It can fail,
        // and then its error is reported instead of a duplicate of this name.
        if (inRoute_ && !CloseRoute()) return false;
        const std::string key = Lower(name);
        if (const auto it = names_.find(key); it != names_.end())
            return Fail("route [" + std::string(name) + "] is already defined on line " +
                        std::to_string(it->second));
        names_[key] = line_;
        // Back to the defaults of Route, so no setting carries over from the section before; keys_
        // is emptied for the same reason.
        route_ = Route{};
        route_.name = std::string(name);
        keys_.clear();
        sectionLine_ = line_;
        inRoute_ = true;
        return true;
    }

    bool Directory(const std::string& key, const std::string& value, std::string& out) {
        if (value.empty()) return Fail(key + " needs a directory");
        out = AsDirectory(value);
        // The converted directory is measured, since that is the text the route keeps.
        if (out.size() > kMaxDirectory)
            return Fail(key + " is longer than " + std::to_string(kMaxDirectory) + " characters");
        return true;
    }

    bool Flag(const std::string& key, const std::string& value, bool& out) {
        if (!ParseYesNo(value, out)) return Fail(key + " takes yes or no, not \"" + value + "\"");
        return true;
    }

    bool Setting(const std::string& key, const std::string& value) {
        if (const auto it = keys_.find(key); it != keys_.end())
            return Fail(key + " is already set on line " + std::to_string(it->second));
        keys_[key] = line_;
        if (key == "incoming") return Directory(key, value, route_.incoming);
        if (key == "destination") return Directory(key, value, route_.dest);
        if (key == "second") return Directory(key, value, route_.second);
        if (key == "staging") return Directory(key, value, route_.stage);
        if (key == "failed") {
            // An empty route_.failed alone would look like a key that was not given, so noFailed_
            // records the choice and keeps CloseRoute() from filling in the default.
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
        // Put back because Section() goes on to store line_ as the line of the new header.
        line_ = at;
        if (route_.failed.empty() && !noFailed_) route_.failed = DefaultFailedDirectory(route_.incoming);
        // Directory() has measured a value from the file, but the default made just above has not
        // been checked yet.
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
    std::string& error_;
    Route route_;
    std::map<std::string, int> keys_;   // key -> line, in the open section
    std::map<std::string, int> names_;  // lower-cased route name -> line
    int line_ = 0;
    int sectionLine_ = 0;
    bool inRoute_ = false;
    bool noFailed_ = false;
    bool utf8_ = false;
};

}  // namespace

bool ParseRoutesText(std::string_view text, const std::string& file, std::vector<Route>& routes,
                     std::string& error) {
    routes.clear();
    Parser parser(file, routes, error);
    // The mark is removed so that it does not become part of the first line, where it would hide a
    // leading '[' or ';'.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        parser.MarkUtf8();
    }
    int number = 0;
    size_t start = 0;
    // An empty text still gives one empty line, and "a\n" gives two: "a", then an empty one when
    // start reaches the size. Line() skips empty lines, so the extra one only adds to the count.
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
