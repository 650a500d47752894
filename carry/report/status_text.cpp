/*
 * Renders the counters of all routes into one page by appending to a single string. Metrics with
 * one plain sample per route come from a table that pairs each name with a function reading its
 * value; stuck files and delivery times need further labels, so they are written separately after
 * it. Each metric loops over the routes, not the other way round, because the exposition format
 * wants all samples of a metric together under its HELP and TYPE lines.
 */
#include "carry/report/status_text.h"

#include <cstdio>
#include <functional>
#include <utility>

namespace carryhost {
namespace {

// The value function both picks the counter and formats it, so one table can mix whole numbers,
// seconds and a flag.
struct Metric {
    const char* name;
    const char* type;
    const char* help;
    std::function<std::string(const RouteStats&)> value;
};

std::string Whole(uint64_t n) { return std::to_string(n); }

// Fixed notation keeps a Unix time exact to the millisecond; %g would print 1700000000 as 1.7e+09.
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

// A bucket's bound as the exposition format writes a float: 0.25, 1, 3600.
std::string Bound(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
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
        // With no routes the HELP and TYPE lines still appear, just without samples.
        for (const NamedStats& r : routes)
            text += std::string(m.name) + "{route=\"" + Label(r.route) + "\"} " + m.value(r.stats) + "\n";
    }
    text += "# HELP carry_route_stuck_files Files left in the incoming directory that the "
            "watch cannot move on, by reason: name-too-long (over the 30 characters of a "
            "record), unnamable (not in the ANSI code page), failing (the last attempt "
            "failed), no-room (too large for the room left), refused-name (a device name, or one "
            "ending in a dot or a space), empty.\n";
    text += "# TYPE carry_route_stuck_files gauge\n";
    for (const NamedStats& r : routes) {
        const StuckFiles& st = r.stats.stuck;
        const std::pair<const char*, uint64_t> reasons[] = {{"name-too-long", st.nameTooLong},
                                                            {"unnamable", st.unnamable},
                                                            {"failing", st.failing},
                                                            {"no-room", st.noRoom},
                                                            {"refused-name", st.refusedName},
                                                            {"empty", st.empty}};
        // A reason is written even when its count is 0, so its series exists before the first such
        // file turns up.
        for (const auto& [reason, n] : reasons)
            text += "carry_route_stuck_files{route=\"" + Label(r.route) + "\",reason=\"" + reason +
                    "\"} " + Whole(n) + "\n";
    }
    const std::string histogram = "carry_route_delivery_seconds";
    text += "# HELP " + histogram +
            " Seconds from a file's arrival in the incoming directory to its delivery.\n";
    text += "# TYPE " + histogram + " histogram\n";
    for (const NamedStats& r : routes) {
        const DeliveryTimes& d = r.stats.deliveryTimes;
        const std::string route = "route=\"" + Label(r.route) + "\"";
        // Starts again at 0 for each route, so one route's deliveries do not run into the next
        // one's buckets.
        uint64_t cumulative = 0;
        for (size_t b = 0; b < d.buckets.size(); ++b) {
            // A stored bucket counts only its own range, while an le bucket of the format counts
            // everything up to its bound. Deliveries of 0.7 and 4 seconds are stored at indexes 2
            // and 7; the lines then read 1 from le="1" to le="3", and 2 from le="5" onward.
            cumulative += d.buckets[b];
            // There is one bucket more than there are bounds, so the index check keeps the last
            // round from reading past the bounds and labels it +Inf.
            const std::string le =
                b < kDeliveryBucketBounds.size() ? Bound(kDeliveryBucketBounds[b]) : "+Inf";
            text += histogram + "_bucket{" + route + ",le=\"" + le + "\"} " + Whole(cumulative) +
                    "\n";
        }
        text += histogram + "_sum{" + route + "} " + Seconds(d.sum) + "\n";
        // This equals the +Inf bucket, as the format expects, because DeliveryTimes::Add raises
        // one bucket and the count together.
        text += histogram + "_count{" + route + "} " + Whole(d.count) + "\n";
    }
    text += "# HELP carry_watch_start_timestamp_seconds Unix time the watch started.\n";
    text += "# TYPE carry_watch_start_timestamp_seconds gauge\n";
    text += "carry_watch_start_timestamp_seconds " + Seconds(startedAt) + "\n";
    return text;
}

}  // namespace carryhost
