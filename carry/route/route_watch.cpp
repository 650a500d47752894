#include "carry/route/route_watch.h"

#include <atomic>
#include <cstdio>

#include "carry/report/elapsed.h"
#include "carry/route/fresh_records.h"
#include "carry/text/library_text.h"
#include "carry/route/name_masks.h"
#include "carry/route/name_rules.h"
#include "carry/route/transfer_call.h"
#include "carry/text/values.h"
#include "platform/host/clock.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

constexpr double kProgressEverySeconds = 2.0;
constexpr size_t kRecordNameCapacity = sizeof(TFileInfoRec::Name);
std::string SecondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", s);
    return text;
}

double MonotonicNow() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace

RouteWatch::RouteWatch(const Route& route, int32_t key, EventLog& log, WatchTotals& totals)
    : route_(route), key_(key), log_(log), totals_(totals), attempts_(route.attempts),
      exclude_(ExcludeMasks(route.exclude)), settle_(route.settleMs), claims_(route.incoming) {
    InitFileLib(key_, route_.batch);
    const CarryString masks = Str(route_.masks);
    SetCurrentMask(key_, &masks);
    if (route_.workers > 1) {
        try {
            workers_ = std::make_unique<WorkerPool>(route_.workers, key_ + 1, route_.incoming);
        } catch (...) {
            CloseFileLib(key_);
            throw;
        }
    }
}

RouteWatch::~RouteWatch() {
    workers_.reset();
    CloseFileLib(key_);
}

std::vector<std::string> RouteWatch::Failing() const { return attempts_.Failing(); }

std::optional<double> RouteWatch::NextSettleIn() const {
    if (route_.settleMs == 0) return std::nullopt;
    return settle_.NextSettleIn(carry::host::FileTimeNow(), MonotonicNow());
}

bool RouteWatch::DirectoriesPresent() {
    const CarryString in = Str(route_.incoming);
    struct Need {
        const char* role;
        const std::string* dir;
    };
    bool present = true;
    for (const Need& need : {Need{"incoming", &route_.incoming}, Need{"destination", &route_.dest},
                             Need{"second", &route_.second}, Need{"staging", &route_.stage}}) {
        if (need.dir->empty()) continue;
        // The incoming directory becomes the instance's working directory on the way.
        const bool there = need.dir == &route_.incoming ? SetCurrentDirectory(key_, &in) != 0
                                                        : carry::host::IsDirectoryPath(*need.dir);
        const bool reported = missing_.count(need.role) != 0;
        if (!there && !reported) {
            missing_.insert(need.role);
            log_.Write("missing", {{"route", route_.name},
                                   {need.role, carry::host::AnsiToUtf8(*need.dir)},
                                   {"reason", "directory not found; retried at each poll"}});
        } else if (there && reported) {
            missing_.erase(need.role);
            log_.Write("found", {{"route", route_.name}, {need.role, carry::host::AnsiToUtf8(*need.dir)}});
        }
        present = present && there;
    }
    // The claims folder, once the incoming directory is there: without it the files are
    // transferred unclaimed, as a host alone may, until it can be made.
    std::string why;
    const bool usable = !present || claims_.Ready(why);
    if (!usable && missing_.insert("claims").second)
        log_.Write("warning", {{"route", route_.name},
                               {"claims", carry::host::AnsiToUtf8(route_.incoming + kClaimFolder)},
                               {"reason", carry::host::AnsiToUtf8(why) +
                                              "; files are transferred without claims, as one "
                                              "host alone may; retried at each poll"}});
    else if (usable && present && missing_.erase("claims") != 0)
        log_.Write("found", {{"route", route_.name},
                             {"claims", carry::host::AnsiToUtf8(route_.incoming + kClaimFolder)}});
    return present;
}

bool RouteWatch::Excluded(const std::string& upperName) const {
    // Another route's probe of this directory (it is that route's destination) is never
    // taken, whatever the masks.
    return carryhost::Excluded(upperName, exclude_);
}

void RouteWatch::ListIncoming() {
    // Each file the library cannot take is reported when it first shows; one that has
    // gone is forgotten.
    std::set<std::string> known;
    for (const Untakeable& u : untakeable_) known.insert(u.name);
    std::vector<Untakeable> now;
    eligible_.clear();
    listed_.clear();
    std::set<std::string> tracked;  // the files whose settling is followed
    const uint64_t wallNow = carry::host::FileTimeNow();
    const double monotonicNow = MonotonicNow();
    for (const carry::host::ListedName& listed :
         carry::host::ListFileNames(route_.incoming, SplitMasks(route_.masks))) {
        const char* reason = UntakeableReason(listed);
        const std::string upper = UpperName(listed);
        if (Excluded(upper)) continue;
        if (reason == nullptr) {
            tracked.insert(upper);
            const bool settled =
                settle_.Listed(upper, listed.size, listed.lastWrite, wallNow, monotonicNow);
            // An empty file may be one its writer has only just made: it is told of once it
            // has settled so.
            reason = settled ? SettledSizeReason(listed.size) : nullptr;
        }
        if (reason == nullptr) {
            NoteKeptSource(upper, listed);
            eligible_.insert(upper);
            listed_[upper] = Listed{listed.ansi, listed.size, listed.lastWrite};
            continue;
        }
        now.push_back({listed.utf8, reason});
        if (known.count(listed.utf8) != 0) continue;
        log_.Write("unnamable", {{"route", route_.name},
                                 {"name", listed.utf8},
                                 {"reason", std::string(reason) + "; left where it is"}});
    }
    moved_.clear();
    settle_.KeepOnly(tracked, monotonicNow);
    untakeable_ = std::move(now);
}

void RouteWatch::NoteKeptSource(const std::string& upper, const carry::host::ListedName& listed) {
    // A move's source listed again as it was: the library found the file in the
    // destination and could not delete the source (its directory refuses the deletion).
    const auto it = moved_.find(upper);
    if (it == moved_.end() || it->second.size != listed.size ||
        it->second.lastWrite != listed.lastWrite)
        return;
    leftBehind_[upper] = it->second.stamp;
    leftListed_[upper] = {listed.size, listed.lastWrite};
    if (totals_.moved != 0) --totals_.moved;
    ++totals_.current;
    std::vector<Field> fields = FileFields(listed.utf8, listed.size);
    fields.push_back({"to", carry::host::AnsiToUtf8(route_.dest)});
    fields.push_back({"note", "in the destination; the source stays (it was there already, or "
                              "its directory refused the deletion)"});
    log_.Write("current", fields);
}

bool RouteWatch::Resumed() {
    // The route goes on once the destinations take a file at all; one that is too large
    // for the room then waits by itself (see WaitForRoom).
    if (ProbeDestinations(route_, 0)) return false;
    std::vector<Field> fields = {{"route", route_.name},
                                 {pause_->outage.role, carry::host::AnsiToUtf8(pause_->outage.dir)},
                                 {"paused-for", SecondsText(MonotonicNow() - pause_->since)}};
    pause_.reset();
    log_.Write("resumed", fields);
    return true;
}

void RouteWatch::PauseOn(const Outage& outage, const std::string& ansiName, uint64_t size,
                         const std::string& message, const Hand& hand) {
    pause_ = Pause{outage, ansiName, size, MonotonicNow()};
    std::vector<Field> fields = {{"route", route_.name},
                                 {outage.role, carry::host::AnsiToUtf8(outage.dir)},
                                 {"reason", outage.reason + "; probed at each poll"},
                                 {"name", carry::host::AnsiToUtf8(ansiName)},
                                 {"size", std::to_string(size)},
                                 {"message", message}};
    for (Field& f : DirectoryFields())
        if (f.key != outage.role) fields.push_back(std::move(f));
    LogFile("paused", std::move(fields), hand);
}

bool RouteWatch::Paused() const {
    std::lock_guard<std::mutex> hold(book_);
    return pause_.has_value();
}

void RouteWatch::LogFile(const char* event, std::vector<Field> fields, const Hand& hand) {
    if (hand.worker != 0) fields.push_back({"worker", std::to_string(hand.worker)});
    log_.Write(event, fields);
}

std::vector<Field> RouteWatch::DirectoryFields() const {
    std::vector<Field> fields = {{"incoming", carry::host::AnsiToUtf8(route_.incoming)}};
    for (const RoleDirectory& role : DeliveryDirectories(route_))
        fields.push_back({role.role, carry::host::AnsiToUtf8(role.dir)});
    return fields;
}

void RouteWatch::UpdateWaiting(bool paused) {
    uint64_t waiting = 0;
    for (const std::string& name : eligible_)
        if (handled_.count(name) == 0 && leftBehind_.count(name) == 0) ++waiting;
    StuckFiles stuck;
    for (const Untakeable& u : untakeable_) {
        const std::string_view reason = u.reason;
        ++(reason == kTooLong      ? stuck.nameTooLong
           : reason == kEmpty      ? stuck.empty
           : reason == kDeviceName || reason == kTrailingDot ? stuck.refusedName
                                                              : stuck.unnamable);
    }
    stuck.failing = attempts_.Count();
    stuck.noRoom = noRoom_.size();
    stats_.Update([&](RouteStats& s) {
        s.waiting = waiting;
        s.paused = paused;
        s.stuck = stuck;
    });
}

void RouteWatch::ReportProgress() {
    if (SecondsSince(progress_.last) < kProgressEverySeconds) return;
    progress_.last = Clock::now();
    const double s = SecondsSince(progress_.start);
    const uint64_t bytes = totals_.bytes - progress_.bytes;
    std::fprintf(stderr, "... %s: %llu files, %.1f MB, %.1f MB/s, %llu failed\n",
                 route_.name.c_str(),
                 static_cast<unsigned long long>(totals_.moved + totals_.copied + totals_.current -
                                                 progress_.files),
                 bytes / 1e6, MegabytesPerSecond(bytes, s),
                 static_cast<unsigned long long>(totals_.failures - progress_.failures));
}

void RouteWatch::Poll(const std::function<bool()>& stop) {
    handled_.clear();
    if (!DirectoriesPresent()) {
        stats_.Update([](RouteStats& s) { s.paused = true; });
        return;
    }
    ListIncoming();
    if (pause_ && !Resumed()) {
        UpdateWaiting(true);
        return;
    }
    progress_ = Progress{Clock::now(), Clock::now(), totals_.moved + totals_.copied + totals_.current,
                         totals_.bytes, totals_.failures};
    if (workers_) {
        DrainWithWorkers(stop);
        return;
    }
    RescanSearchDirectory(key_);

    // Each name is handed to the library once per poll (see FreshRecords).
    FreshRecords records(key_);
    bool stopped = false;
    // Files passed over because they had not settled at the listing keep their place in
    // the library's listing, and so come back in every batch it scans after; files that
    // arrive during a long poll join them. Once they fill half a batch and may have
    // settled since, the directory is listed again and they are handed out afresh, so
    // that each batch brings files to take.
    std::set<std::string> unsettled;
    double listedAt = MonotonicNow();
    TFileInfoRec rec{};
    std::string name;
    while (records.Next(rec, name)) {
        // A device name, or a name whose last dot or space a path drops: its path opens
        // something else. Told of by the listing.
        if (RefusedNameReason(name) != nullptr) continue;
        const auto left = leftBehind_.find(name);
        if (left != leftBehind_.end() && left->second == Stamp{rec.Size, rec.Time}) continue;
        if (Excluded(name)) continue;
        if (route_.settleMs != 0 && !settle_.Settled(name, static_cast<uint32_t>(rec.Size))) {
            unsettled.insert(name);
            if (unsettled.size() * 2 < route_.batch ||
                (MonotonicNow() - listedAt) * 1000.0 < route_.settleMs)
                continue;
            unsettled.erase(name);  // the one in hand is judged now
            ListIncoming();
            listedAt = MonotonicNow();
            records.HandOutAgain(unsettled);
            unsettled.clear();
            if (!settle_.Settled(name, static_cast<uint32_t>(rec.Size))) {
                unsettled.insert(name);
                continue;
            }
        }
        if (!TransferOne(rec, Hand{key_, 0})) {
            stopped = true;  // paused: the rest waits for the destination
            break;
        }
        ReportProgress();
        if (stop()) {
            stopped = true;
            break;
        }
    }
    const bool cycled = records.Cycled();
    const std::set<std::string>& seen = records.Seen();
    if (!cycled && !stopped) {
        // The poll saw every ready file: forget the ones that are gone.
        attempts_.KeepOnly(seen);
        for (auto it = noRoom_.begin(); it != noRoom_.end();)
            it = seen.count(it->first) ? std::next(it) : noRoom_.erase(it);
        for (auto it = leftBehind_.begin(); it != leftBehind_.end();)
            it = seen.count(it->first) ? std::next(it) : leftBehind_.erase(it);
    }
    UpdateWaiting(pause_.has_value());
    // Files that stay after their turn (copied, failing, waiting for room) take their
    // place in every batch the library scans; once they fill one, the files behind them
    // are never reached. Told each time that becomes so.
    uint64_t staying = 0;
    for (const std::string& n : seen)
        if (leftBehind_.count(n) || attempts_.Find(n) || noRoom_.count(n)) ++staying;
    const int32_t ready = cycled ? GetFilesCount(key_) : 0;
    const bool unreached = cycled && staying >= route_.batch &&
                           ready > static_cast<int32_t>(seen.size());
    if (unreached && !batchWarned_)
        log_.Write("warning", {{"route", route_.name},
                               {"reason", std::to_string(ready - static_cast<int32_t>(seen.size())) +
                                              " ready files not reached: the files left "
                                              "behind fill every batch; raise batch above " +
                                              std::to_string(ready)}});
    if (!stopped) batchWarned_ = unreached;
}

void RouteWatch::DrainWithWorkers(const std::function<bool()>& stop) {
    // The settled files of the listing, in the order of their upper-cased names; one
    // left behind unchanged since a worker delivered it is not looked at again.
    std::vector<std::string> names;
    for (const auto& [upper, listed] : listed_) {
        if (route_.settleMs != 0 && !settle_.Settled(upper, static_cast<uint32_t>(listed.size)))
            continue;
        const auto left = leftListed_.find(upper);
        if (left != leftListed_.end() && left->second == std::make_pair(listed.size, listed.lastWrite))
            continue;
        names.push_back(listed.ansi);
    }
    std::atomic<bool> stopped{false};
    const auto start = Clock::now();
    workers_->Drain(
        names, [this](const std::string& name, const Worker& worker) { TakeAndTransfer(name, worker); },
        [&] {
            if (stop()) stopped = true;
            return stopped || Paused();
        });
    std::lock_guard<std::mutex> hold(book_);
    // The workers' transfers overlap: the rate is that of the drain as a whole.
    if (!names.empty()) totals_.transferSeconds += SecondsSince(start);
    if (!stopped && !pause_) {
        // The poll looked at every listed file: forget the ones that are gone.
        attempts_.KeepOnly(eligible_);
        for (auto it = leftBehind_.begin(); it != leftBehind_.end();)
            it = eligible_.count(it->first) ? std::next(it) : leftBehind_.erase(it);
        for (auto it = leftListed_.begin(); it != leftListed_.end();)
            it = leftBehind_.count(it->first) ? std::next(it) : leftListed_.erase(it);
    }
    UpdateWaiting(pause_.has_value());
}

void RouteWatch::TakeAndTransfer(const std::string& listedName, const Worker& worker) {
    TFileInfoRec rec{};
    if (!TakeListed(worker.key, listedName, rec)) return;
    const std::string name = RecordName(rec);
    {
        std::lock_guard<std::mutex> hold(book_);
        const auto left = leftBehind_.find(name);
        if (left != leftBehind_.end() && left->second == Stamp{rec.Size, rec.Time}) return;
        if (route_.settleMs != 0 && !settle_.Settled(name, static_cast<uint32_t>(rec.Size))) return;
    }
    TransferOne(rec, Hand{worker.key, worker.number});
    std::lock_guard<std::mutex> hold(book_);
    ReportProgress();
}

std::vector<Field> RouteWatch::FileFields(const std::string& name, uint64_t size) const {
    return {{"route", route_.name}, {"name", name}, {"size", std::to_string(size)}};
}

bool RouteWatch::TransferOne(const TFileInfoRec& rec, const Hand& hand) {
    const std::string ansiName = RecordName(rec);
    // A record cuts a longer name to its capacity: no file of the cut name is there, and
    // the library could neither transfer nor quarantine it. The file was reported once.
    // The listing is not changed while files are transferred.
    const auto listed = listed_.find(ansiName);
    const bool known = listed != listed_.end();
    if (!known && ansiName.size() == kRecordNameCapacity &&
        !carry::host::IsFilePath(route_.incoming + ansiName))
        return true;
    const Claim claim = claims_.Take(ansiName);
    if (claim.state() == Claim::State::Failed) {
        std::vector<Field> fields = FileFields(carry::host::AnsiToUtf8(ansiName), rec.Size);
        fields.push_back({"reason", carry::host::AnsiToUtf8(claim.reason()) + "; tried at each poll"});
        LogFile("warning", std::move(fields), hand);
    }
    if (!claim.held()) return true;  // another host's to transfer (see Claim)
    const std::string name = carry::host::AnsiToUtf8(ansiName);
    const auto start = Clock::now();
    auto transferNow = [&] {
        return TransferThroughLibrary(
            hand.key, route_, rec, known ? listed->second.ansi : std::string(),
            known ? std::optional<uint64_t>(listed->second.size) : settle_.ListedSize(ansiName));
    };
    // Gone between the listing and the claim: another host has transferred it (a move
    // would find its copy current in the destination and say it moved it).
    auto gone = [&] {
        if (!claims_.enabled() ||
            carry::host::IsFilePath(route_.incoming + (known ? listed->second.ansi : ansiName)))
            return false;
        claims_.NoteOtherHost();
        return true;
    };
    if (claims_.OthersSeen() && gone()) return true;
    Transfer transfer = transferNow();
    if (!transfer.delivered && gone()) return true;
    std::string message;
    std::optional<Outage> outage;
    // Which failure this was is told by the destinations, not by the message: one that is
    // unavailable pauses the route and the file keeps its count.
    auto probeFailure = [&] {
        message = LibraryMessage(hand.key);
        outage = ProbeDestinations(route_, transfer.size);
    };
    if (!transfer.delivered) {
        probeFailure();
        // The library found too little room and the probe finds enough: the room was made
        // between the two (a file deleted, another transfer ended). The file is tried again
        // at once, and only once, so that a passing want of room counts no attempt.
        if (!outage && IsRoomRefusal(message)) {
            transfer = transferNow();
            if (!transfer.delivered) probeFailure();
        }
    }
    const double seconds = SecondsSince(start);
    const uint64_t size = transfer.size;

    if (!transfer.delivered) {
        std::unique_lock<std::mutex> hold(book_);
        if (hand.worker == 0) totals_.transferSeconds += seconds;
        if (outage) {
            if (outage->roomForSmaller) {
                WaitForRoom(ansiName, size, *outage, hand);
                return true;
            }
            // Workers whose files fail in the same outage find the route paused already.
            if (!pause_) PauseOn(*outage, ansiName, size, message, hand);
            return false;
        }
        noRoom_.erase(ansiName);
        ++totals_.failures;
        stats_.Update([](RouteStats& s) { ++s.failedAttempts; });
        const FailureRecord& r =
            attempts_.Failed(ansiName, carry::host::LocalTimestamp(), message);
        std::vector<Field> fields = FileFields(name, size);
        // Without a failed directory the count has no limit to reach.
        fields.push_back({"attempt", route_.failed.empty() ? std::to_string(r.count)
                                                          : std::to_string(r.count) + "/" +
                                                                std::to_string(route_.attempts)});
        fields.push_back({"message", r.message});
        for (Field& f : DirectoryFields()) fields.push_back(std::move(f));
        LogFile("failed", std::move(fields), hand);
        if (!attempts_.Due(ansiName)) return true;
        if (!route_.failed.empty()) {
            hold.unlock();
            Quarantine(rec, name, size, hand);
        } else if (attempts_.FirstWarning(ansiName)) {
            std::vector<Field> warn = FileFields(name, size);
            warn.push_back({"reason", "no failed directory: the file stays and is retried"});
            LogFile("warning", std::move(warn), hand);
        }
        return true;
    }

    CarryString arc{};
    GetArcName(&arc, hand.key);
    // A copy leaves its source. A move deletes it, unless its directory refuses the
    // deletion: the next listing tells (see NoteKeptSource), since a look-up here of a
    // name that is gone would read the whole incoming directory.
    const bool stays = !route_.move;
    std::vector<Field> fields = FileFields(name, size);
    fields.push_back({"to", carry::host::AnsiToUtf8(route_.dest)});
    if (!route_.second.empty()) fields.push_back({"second", carry::host::AnsiToUtf8(route_.second)});
    if (route_.compare) {
        CarryString arcFile{};
        GetArcFileName(&arcFile, hand.key);
        if (arc.Length != 0 || arcFile.Length != 0)
            fields.push_back({"archive", carry::host::AnsiToUtf8(Text(arc) + Text(arcFile))});
    } else if (arc.Length != 0) {
        fields.push_back({"prefix", carry::host::AnsiToUtf8(Text(arc))});
    }

    std::lock_guard<std::mutex> hold(book_);
    if (hand.worker == 0) totals_.transferSeconds += seconds;
    attempts_.Forget(ansiName);
    noRoom_.erase(ansiName);
    if (stays) {
        leftBehind_[ansiName] = Stamp{rec.Size, rec.Time};
        if (const auto it = listed_.find(ansiName); hand.worker != 0 && it != listed_.end())
            leftListed_[ansiName] = {it->second.size, it->second.lastWrite};
    }
    totals_.bytes += size;
    ++(route_.move ? totals_.moved : totals_.copied);
    if (route_.move && known)
        moved_[ansiName] = Moved{Stamp{rec.Size, rec.Time}, listed->second.size,
                                 listed->second.lastWrite};
    handled_.insert(ansiName);
    const double when = carry::host::UnixSecondsOf(carry::host::FileTimeNow());
    const std::optional<double> arrived = settle_.ArrivedAt(ansiName);
    const double took = arrived ? MonotonicNow() - *arrived : 0;
    stats_.Update([&](RouteStats& s) {
        ++s.deliveredFiles;
        s.deliveredBytes += size;
        s.lastDelivery = when;
        if (arrived) s.deliveryTimes.Add(took);
    });
    LogFile(route_.move ? "moved" : "copied", std::move(fields), hand);
    return true;
}

void RouteWatch::WaitForRoom(const std::string& ansiName, uint64_t size, const Outage& room,
                             const Hand& hand) {
    // Told once for each size the file has: it is tried again at each poll.
    const auto [it, added] = noRoom_.try_emplace(ansiName, size);
    if (!added && it->second == size) return;
    it->second = size;
    std::vector<Field> fields = FileFields(carry::host::AnsiToUtf8(ansiName), size);
    fields.push_back({room.role, carry::host::AnsiToUtf8(room.dir)});
    fields.push_back({"free", std::to_string(room.free)});
    fields.push_back({"needed", std::to_string(room.needed)});
    fields.push_back({"reason", "too large for the room left; the route goes on with the "
                                "files that fit, this one is tried at each poll"});
    LogFile("no-room", std::move(fields), hand);
}

void RouteWatch::Quarantine(const TFileInfoRec& rec, const std::string& name, uint64_t size,
                            const Hand& hand) {
    const std::string ansiName = RecordName(rec);
    std::vector<Field> fields = FileFields(name, size);
    auto refuse = [&](const std::string& why) {
        fields.push_back({"message", why});
        fields.push_back({"incoming", carry::host::AnsiToUtf8(route_.incoming)});
        fields.push_back({"failed", carry::host::AnsiToUtf8(route_.failed)});
        LogFile("quarantine-failed", std::move(fields), hand);
    };
    if (!carry::host::MakeDirectories(route_.failed)) {
        refuse("cannot create the failed directory " + carry::host::AnsiToUtf8(route_.failed));
        return;
    }
    // Moved by the library itself; a name the failed directory already holds goes to its
    // DUBL folder.
    const CarryString in = Str(route_.incoming), failed = Str(route_.failed), none = Str("");
    if (!CopyFileExt(hand.key, &in, &failed, &none, rec, &none, 1, 1, 0)) {
        refuse(LibraryMessage(hand.key));
        return;
    }
    // Asked by the name the file is listed under.
    const auto listed = listed_.find(ansiName);
    if (carry::host::IsFilePath(route_.incoming +
                                (listed != listed_.end() ? listed->second.ansi : ansiName))) {
        refuse("the failed directory already holds this file with its size and date; it stays");
        return;
    }
    CarryString arc{};
    GetArcName(&arc, hand.key);
    const std::string prefix = arc.Length != 0 ? Text(arc) : route_.failed;
    const std::string reasonPath = prefix + ansiName + ".reason.txt";
    std::optional<FailureRecord> record;
    {
        std::lock_guard<std::mutex> hold(book_);
        if (const FailureRecord* r = attempts_.Find(ansiName)) record = *r;
    }
    const bool wrote =
        record &&
        carry::host::WriteWholeFile(reasonPath, ReasonText(route_.name,
                                                           carry::host::AnsiToUtf8(route_.incoming),
                                                           name, *record));
    std::lock_guard<std::mutex> hold(book_);
    ++totals_.quarantined;
    handled_.insert(ansiName);
    stats_.Update([](RouteStats& s) { ++s.quarantined; });
    attempts_.Forget(ansiName);
    fields.push_back({"to", carry::host::AnsiToUtf8(prefix)});
    fields.push_back({"reason", wrote ? carry::host::AnsiToUtf8(reasonPath)
                                      : "the reason file could not be written"});
    LogFile("quarantined", std::move(fields), hand);
}

}  // namespace carryhost
