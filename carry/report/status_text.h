// The watch's status file: Prometheus text exposition format, as the textfile collectors
// of the node and Windows exporters read it.
#pragma once
#include <string>
#include <vector>

#include "carry/report/route_stats.h"

namespace carryhost {

struct NamedStats {
    std::string route;
    RouteStats stats;
};

// The whole file: each metric's HELP and TYPE lines, then one sample per route labelled
// route="NAME"; and the watch's start time (Unix seconds).
std::string StatusText(double startedAt, const std::vector<NamedStats>& routes);

}  // namespace carryhost
