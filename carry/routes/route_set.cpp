/*
 * Keeps a thread for each route and moves it through three lists: a route waits in waiting_, runs
 * in running_, and finishes in retiring_ once it is removed or changed. Start and Apply queue
 * routes and start those whose name is free. Reap has to be called repeatedly: it collects the
 * finished threads, which frees their names for the routes still waiting. Names are compared
 * without regard to case. For an orderly end, FinishAll is called, AllFinished is asked until it
 * is true, and Close comes last.
 */
#include "carry/routes/route_set.h"

#include <cstdio>
#include <system_error>

#include "carry/text/values.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

// Second and staging are left out when empty, while a missing failed directory is shown by a fixed
// text. A settleMs of 1500 is written as 1.5s.
std::vector<Field> RouteFields(const Route& r) {
    std::vector<Field> f = {{"route", r.name},
                            {"incoming", carry::host::AnsiToUtf8(r.incoming)},
                            {"destination", carry::host::AnsiToUtf8(r.dest)}};
    if (!r.second.empty()) f.push_back({"second", carry::host::AnsiToUtf8(r.second)});
    if (!r.stage.empty()) f.push_back({"staging", carry::host::AnsiToUtf8(r.stage)});
    f.push_back({"masks", carry::host::AnsiToUtf8(r.masks)});
    f.push_back({"mode", std::string(r.move ? "move" : "copy") + (r.compare ? "+compare" : "")});
    f.push_back({"failed", r.failed.empty() ? std::string(kNoFailedDirectory)
                                            : carry::host::AnsiToUtf8(r.failed)});
    f.push_back({"attempts", std::to_string(r.attempts)});
    char settle[32];
    std::snprintf(settle, sizeof settle, "%.1fs", r.settleMs / 1000.0);
    f.push_back({"settle", settle});
    f.push_back({"exclude", carry::host::AnsiToUtf8(r.exclude)});
    f.push_back({"workers", std::to_string(r.workers)});
    return f;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

}  // namespace

// Every counter of WatchTotals needs its line here, or it drops out of Totals and of the sum kept
// for retired routes.
void AddTotals(WatchTotals& sum, const WatchTotals& more) {
    sum.moved += more.moved;
    sum.copied += more.copied;
    sum.current += more.current;
    sum.bytes += more.bytes;
    sum.failures += more.failures;
    sum.quarantined += more.quarantined;
    sum.transferSeconds += more.transferSeconds;
}

void RouteSet::Start(const std::vector<Route>& routes) {
    waiting_.insert(waiting_.end(), routes.begin(), routes.end());
    StartWaiting();
}

// Retire also deletes waiting entries of the name it is given, so it has to run before the new
// settings of a changed route are queued; the other way round it would drop them.
void RouteSet::Apply(const RoutesChange& change) {
    for (const std::string& name : change.removed) Retire(name, "removed");
    for (const Route& r : change.changed) Retire(r.name, "changed");
    waiting_.insert(waiting_.end(), change.changed.begin(), change.changed.end());
    waiting_.insert(waiting_.end(), change.added.begin(), change.added.end());
    StartWaiting();
}

// A retiring thread still counts, so a changed route starts only after Reap has removed the old
// one.
bool RouteSet::Running(const std::string& name) const {
    for (const auto& t : running_)
        if (SameName(t->route().name, name)) return true;
    for (const Retiring& r : retiring_)
        if (SameName(r.thread->route().name, name)) return true;
    return false;
}

void RouteSet::Retire(const std::string& name, const char* reason) {
    // A route still waiting to start is dropped; a running one is asked to finish.
    std::erase_if(waiting_, [&](const Route& r) { return SameName(r.name, name); });
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (!SameName((*it)->route().name, name)) continue;
        (*it)->Finish();
        retiring_.push_back({std::move(*it), reason});
        running_.erase(it);
        return;
    }
}

void RouteSet::Reap() {
    for (auto it = retiring_.begin(); it != retiring_.end();) {
        if (!it->thread->Finished()) {
            ++it;
            continue;
        }
        // Joined first, so the totals are final when they go into retired_. The erase below takes
        // the thread out of the list in the same pass, so Totals does not count it twice.
        it->thread->Join();
        AddTotals(retired_, it->thread->totals());
        const std::string name = it->thread->route().name;
        const char* reason = it->reason;
        it = retiring_.erase(it);  // closes its instance
        log_.Write("retired", {{"route", name}, {"reason", reason}});
    }
    StartWaiting();
}

void RouteSet::StartWaiting() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (Running(it->name)) {
            ++it;
            continue;
        }
        try {
            auto thread = std::make_unique<RouteThread>(*it, nextKey_, log_, intervalMs_);
            // The keys move on only after the thread was made, so a failed start uses the same
            // ones again: from 10, a route with 3 keys leaves 13 for the next.
            nextKey_ += RouteKeyCount(*it);
            log_.Write("route", RouteFields(*it));
            noThread_.erase(Lower(it->name));
            running_.push_back(std::move(thread));
            it = waiting_.erase(it);
        } catch (const std::system_error&) {
            // The insert tells whether the name is new, so a route that keeps failing is warned of
            // once until a start succeeds.
            if (noThread_.insert(Lower(it->name)).second)
                log_.Write("warning", {{"route", it->name},
                                       {"reason", "no thread can be started for the route; "
                                                  "tried again until one starts"}});
            ++it;
        }
    }
}

void RouteSet::FinishAll() {
    // Emptied first, so that a later Reap has nothing left to start.
    waiting_.clear();
    for (const auto& t : running_) t->Finish();
    for (const Retiring& r : retiring_) r.thread->Finish();
}

bool RouteSet::AllFinished() const {
    for (const auto& t : running_)
        if (!t->Finished()) return false;
    for (const Retiring& r : retiring_)
        if (!r.thread->Finished()) return false;
    return true;
}

// The totals of threads not yet reaped go with them here, as do the failures and paused lines;
// they have to be read before closing.
void RouteSet::Close() {
    FinishAll();
    running_.clear();
    retiring_.clear();
}

WatchTotals RouteSet::Totals() const {
    WatchTotals sum = retired_;
    for (const auto& t : running_) AddTotals(sum, t->totals());
    for (const Retiring& r : retiring_) AddTotals(sum, r.thread->totals());
    return sum;
}

// Retiring routes are left out here, though Totals includes them.
std::vector<NamedStats> RouteSet::Snapshots() const {
    std::vector<NamedStats> stats;
    for (const auto& t : running_) stats.push_back({t->route().name, t->watch().Stats()});
    return stats;
}

std::vector<RouteSet::StillFailing> RouteSet::Failing() const {
    std::vector<StillFailing> failing;
    for (const auto& t : running_) {
        for (const std::string& name : t->watch().Failing()) {
            const FailureRecord* r = t->watch().FailureOf(name);
            failing.push_back({t->route().name, carry::host::AnsiToUtf8(name),
                               r != nullptr ? r->message : ""});
        }
    }
    return failing;
}

std::vector<std::string> RouteSet::UnnamableLines() const {
    std::vector<std::string> lines;
    for (const auto& t : running_)
        for (const RouteWatch::Untakeable& u : t->watch().Untakeables())
            lines.push_back(std::string(u.reason) + ", left where it is: route=" +
                            t->route().name + " name=" + QuotedValue(u.name));
    return lines;
}

std::vector<std::string> RouteSet::PausedLines() const {
    std::vector<std::string> lines;
    for (const auto& t : running_)
        if (const Outage* outage = t->watch().PausedOn())
            lines.push_back("still paused: route=" + t->route().name + " " + outage->role + "=" +
                            QuotedValue(carry::host::AnsiToUtf8(outage->dir)) +
                            " reason=" + QuotedValue(outage->reason));
    return lines;
}

}  // namespace carryhost
