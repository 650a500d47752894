#include "carry/report/status_text.h"

#include <cstdio>
#include <functional>

namespace carryhost {
namespace {

struct Metric {
    const char* name;
    const char* type;
    const char* help;
    std::function<std::string(const RouteStats&)> value;
};

std::string Whole(uint64_t n) { return std::to_string(n); }

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// A label value escapes backslash, double quote and line feed. Route names hold none of
// them today; the escape keeps the file valid whatever a name becomes.
std::string Label(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string StatusText(double startedAt, const std::vector<NamedStats>& routes) {
    const Metric metrics[] = {
        {"carry_route_delivered_files_total", "counter", "Files moved or copied into the destination.",
         [](const RouteStats& s) { return Whole(s.deliveredFiles); }},
        {"carry_route_delivered_bytes_total", "counter", "Bytes of the files delivered.",
         [](const RouteStats& s) { return Whole(s.deliveredBytes); }},
        {"carry_route_failed_attempts_total", "counter",
         "Failed transfers that count toward a file's quarantine.",
         [](const RouteStats& s) { return Whole(s.failedAttempts); }},
        {"carry_route_quarantined_files_total", "counter", "Files moved to the failed directory.",
         [](const RouteStats& s) { return Whole(s.quarantined); }},
        {"carry_route_waiting_files", "gauge", "Files in the incoming directory not yet delivered.",
         [](const RouteStats& s) { return Whole(s.waiting); }},
        {"carry_route_paused", "gauge",
         "1 while a destination is unavailable or a directory is missing, else 0.",
         [](const RouteStats& s) { return std::string(s.paused ? "1" : "0"); }},
        {"carry_route_last_delivery_timestamp_seconds", "gauge",
         "Unix time of the last delivery; 0 before the first.",
         [](const RouteStats& s) { return Seconds(s.lastDelivery); }},
    };
    std::string text;
    for (const Metric& m : metrics) {
        text += std::string("# HELP ") + m.name + " " + m.help + "\n";
        text += std::string("# TYPE ") + m.name + " " + m.type + "\n";
        for (const NamedStats& r : routes)
            text += std::string(m.name) + "{route=\"" + Label(r.route) + "\"} " + m.value(r.stats) + "\n";
    }
    text += "# HELP carry_watch_start_timestamp_seconds Unix time the watch started.\n";
    text += "# TYPE carry_watch_start_timestamp_seconds gauge\n";
    text += "carry_watch_start_timestamp_seconds " + Seconds(startedAt) + "\n";
    return text;
}

}  // namespace carryhost
