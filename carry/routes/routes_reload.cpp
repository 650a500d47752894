/*
 * Compares two sets of routes by name, and decides look by look whether a changed routes file is
 * ready to be parsed. Look() first asks WriterDone(), which remembers the previous look, so every
 * look has to pass through it. A settled content is then compared with the one in use and the one
 * last refused before it is parsed.
 */
#include "carry/routes/routes_reload.h"

#include <map>

#include "carry/text/values.h"

namespace carryhost {

RoutesChange CompareRoutes(const std::vector<Route>& before, const std::vector<Route>& after) {
    std::map<std::string, const Route*> old;
    for (const Route& r : before) old[Lower(r.name)] = &r;
    RoutesChange change;
    std::map<std::string, bool> kept;
    for (const Route& r : after) {
        const auto it = old.find(Lower(r.name));
        if (it == old.end()) {
            change.added.push_back(r);
            continue;
        }
        kept[it->first] = true;
        if (!(*it->second == r)) change.changed.push_back(r);
    }
    for (const Route& r : before)
        if (kept.count(Lower(r.name)) == 0) change.removed.push_back(r.name);
    return change;
}

bool RoutesReload::WriterDone(const RoutesFileLook& look) {
    const bool same = look.content == last_ && look.lastWrite == lastWrite_;
    if (!same) sameSince_ = look.now;
    last_ = look.content;
    lastWrite_ = look.lastWrite;
    if (!same) return false;
    if (!look.content) return true;  // an unreadable file has no time to wait for
    // A last-write time ahead of the clock says nothing about age: only the looks do.
    const uint64_t since = look.lastWrite <= look.now ? look.lastWrite : sameSince_;
    // The first test keeps the unsigned subtraction from wrapping when the clock has been set
    // back. With quiet_ 20 and a write at 100, a look at 110 is too early and one at 120 passes.
    return look.now >= since && look.now - since >= quiet_;
}

RoutesReload::Outcome RoutesReload::Look(const RoutesFileLook& look, std::vector<Route>& routes,
                                         std::string& error) {
    if (!WriterDone(look)) return Outcome::None;
    const std::optional<std::string>& content = look.content;
    if (content == inUse_) {
        refused_ = false;  // back to the routes in use: a later fault is told again
        return Outcome::None;
    }
    if (refused_ && refusedContent_ == content) return Outcome::None;
    // Set before the attempt so that both failure exits leave the content remembered; only success
    // clears it.
    refused_ = true;
    refusedContent_ = content;
    if (!content) {
        error = "cannot read the routes file " + file_;
        return Outcome::Failed;
    }
    std::vector<Route> parsed;
    if (!parse_(*content, file_, parsed, error)) return Outcome::Failed;
    routes = std::move(parsed);
    inUse_ = *content;
    refused_ = false;
    return Outcome::Reloaded;
}

}  // namespace carryhost
