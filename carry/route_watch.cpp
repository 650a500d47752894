/*
 * Runs the polls of one route: checks its directories, lists the incoming files, then takes
 * records from its library instance and transfers them one at a time. The listing has to come
 * before the first TransferOne, because it feeds the settle check and the count of waiting files.
 * TransferOne sorts the outcomes: a delivery is counted, a failure is counted and may end in
 * Quarantine, and an unavailable destination pauses the route. What is known of each file is kept
 * by name; handled_ starts anew at each poll, while leftBehind_, attempts_ and pause_ carry over
 * to later ones.
 */
#include "carry/route_watch.h"

#include <cstdio>

#include "carry/elapsed.h"
#include "carry/fresh_records.h"
#include "carry/library_text.h"
#include "carry/name_masks.h"
#include "carry/transfer_call.h"
#include "carry/values.h"
#include "platform/host/clock.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

namespace carryhost {
namespace {

constexpr double kProgressEverySeconds = 2.0;
constexpr size_t kRecordNameCapacity = sizeof(TFileInfoRec::Name);
const char kOutsideCodePage[] = "cannot be named in the ANSI code page";
const char kTooLong[] = "longer than the 30 characters of a record";

// A name outside the code page has no ANSI upper case; its ASCII letters are upper-cased
// for matching the exclude masks.
std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string SecondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", s);
    return text;
}

double MonotonicNow() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace

// The instance is registered before its mask is set, because the mask is set by key. The exclude
// masks are upper-cased once here (*.tmp becomes *.TMP) to match the upper-case names given to
// Excluded. The log and the totals are held by reference and have to outlive this object.
RouteWatch::RouteWatch(const Route& route, int32_t key, EventLog& log, WatchTotals& totals)
    : route_(route), key_(key), log_(log), totals_(totals), attempts_(route.attempts),
      settle_(route.settleMs) {
    for (const std::string& mask : SplitMasks(route_.exclude)) {
        const std::string_view trimmed = Trimmed(mask);
        if (!trimmed.empty()) exclude_.push_back(carry::host::UpperAnsi(std::string(trimmed)));
    }
    InitFileLib(key_, route_.batch);
    const CarryString masks = Str(route_.masks);
    SetCurrentMask(key_, &masks);
}

RouteWatch::~RouteWatch() { CloseFileLib(key_); }

std::vector<std::string> RouteWatch::Failing() const { return attempts_.Failing(); }

// Goes through all the roles even after one is missing, so that each absent directory is logged in
// the same poll. missing_ holds the roles already reported, which limits the log to one line when
// a directory goes and one when it comes back. The failed directory is not among them: Quarantine
// creates it when it is needed.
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
    return present;
}

// upperName has to be in upper case already, like the masks in exclude_; only the probe's name is
// compared in lower case.
bool RouteWatch::Excluded(const std::string& upperName) const {
    // Another route's probe of this directory (it is that route's destination) is never
    // taken, whatever the masks.
    return Lower(upperName) == carry::host::kProbeFileName || MatchesAnyMask(upperName, exclude_);
}

// Rebuilds eligible_ and untakeable_ from a fresh listing and feeds the size and last write time
// of each eligible file to settle_. A file the library cannot take goes into the new list before
// known is asked, so it stays known and is not logged again at the next poll.
void RouteWatch::ListIncoming() {
    // Each file the library cannot take is reported when it first shows; one that has
    // gone is forgotten.
    std::set<std::string> known;
    for (const Untakeable& u : untakeable_) known.insert(u.name);
    std::vector<Untakeable> now;
    eligible_.clear();
    const uint64_t wallNow = carry::host::FileTimeNow();
    const double monotonicNow = MonotonicNow();
    for (const carry::host::ListedName& listed :
         carry::host::ListFileNames(route_.incoming, SplitMasks(route_.masks))) {
        // The code page test comes first: the length of the ANSI form counts only where that form
        // holds the name. A name of exactly kRecordNameCapacity bytes is still accepted.
        const char* reason = !listed.ansiHolds                          ? kOutsideCodePage
                             : listed.ansi.size() > kRecordNameCapacity ? kTooLong
                                                                        : nullptr;
        const std::string upper = listed.ansiHolds ? carry::host::UpperAnsi(listed.ansi)
                                                   : AsciiUpper(listed.utf8);
        if (Excluded(upper)) continue;
        if (reason == nullptr) {
            eligible_.insert(upper);
            settle_.Listed(upper, listed.size, listed.lastWrite, wallNow, monotonicNow);
            continue;
        }
        now.push_back({listed.utf8, reason});
        if (known.count(listed.utf8) != 0) continue;
        log_.Write("unnamable", {{"route", route_.name},
                                 {"name", listed.utf8},
                                 {"reason", std::string(reason) + "; left where it is"}});
    }
    settle_.KeepOnly(eligible_);
    untakeable_ = std::move(now);
}

// Needs pause_ to be set, which Poll checks first. While the probe still finds an outage, pause_
// stays as it was, so the later resumed line names the directory the route paused on and the time
// since then. If the file has gone, the probe asks for 0 bytes.
bool RouteWatch::Resumed() {
    // The room asked for is that of the file the route paused on, while it waits.
    const uint64_t size =
        carry::host::IsFilePath(route_.incoming + pause_->ansiName) ? pause_->size : 0;
    if (ProbeDestinations(route_, size)) return false;
    // The fields are built before the reset because they read pause_.
    std::vector<Field> fields = {{"route", route_.name},
                                 {pause_->outage.role, carry::host::AnsiToUtf8(pause_->outage.dir)},
                                 {"paused-for", SecondsText(MonotonicNow() - pause_->since)}};
    pause_.reset();
    log_.Write("resumed", fields);
    return true;
}

void RouteWatch::PauseOn(const Outage& outage, const std::string& ansiName, uint64_t size,
                         const std::string& message) {
    pause_ = Pause{outage, ansiName, size, MonotonicNow()};
    std::vector<Field> fields = {{"route", route_.name},
                                 {outage.role, carry::host::AnsiToUtf8(outage.dir)},
                                 {"reason", outage.reason + "; probed at each poll"},
                                 {"name", carry::host::AnsiToUtf8(ansiName)},
                                 {"size", std::to_string(size)},
                                 {"message", message}};
    for (Field& f : DirectoryFields())
        if (f.key != outage.role) fields.push_back(std::move(f));
    log_.Write("paused", fields);
}

std::vector<Field> RouteWatch::DirectoryFields() const {
    std::vector<Field> fields = {{"incoming", carry::host::AnsiToUtf8(route_.incoming)}};
    for (const RoleDirectory& role : DeliveryDirectories(route_))
        fields.push_back({role.role, carry::host::AnsiToUtf8(role.dir)});
    return fields;
}

// Counts the listed files that this poll has not finished and that are not left behind: 10
// eligible, of which 4 are handled and 1 is left behind, give 5 waiting. A failed file that stays
// is not in handled_ and still counts, as does one that has not settled.
void RouteWatch::UpdateWaiting(bool paused) {
    uint64_t waiting = 0;
    for (const std::string& name : eligible_)
        if (handled_.count(name) == 0 && leftBehind_.count(name) == 0) ++waiting;
    stats_.Update([&](RouteStats& s) {
        s.waiting = waiting;
        s.paused = paused;
    });
}

void RouteWatch::Poll(const std::function<bool()>& stop) {
    handled_.clear();
    if (!DirectoriesPresent()) {
        stats_.Update([](RouteStats& s) { s.paused = true; });
        return;
    }
    ListIncoming();
    // Asked after the listing, so that the waiting count is current even while the route is
    // paused.
    if (pause_ && !Resumed()) {
        UpdateWaiting(true);
        return;
    }
    RescanSearchDirectory(key_);

    // Each name is handed to the library once per poll (see FreshRecords).
    FreshRecords records(key_);
    bool stopped = false;
    // The totals run on across polls; these starting values let the progress line show this poll
    // alone: 120 files before and 135 now print as 15.
    const uint64_t filesBefore = totals_.moved + totals_.copied + totals_.current;
    const uint64_t bytesBefore = totals_.bytes;
    const uint64_t failuresBefore = totals_.failures;
    const auto start = Clock::now();
    auto lastProgress = start;
    TFileInfoRec rec{};
    std::string name;
    while (records.Next(rec, name)) {
        const auto left = leftBehind_.find(name);
        // A file left behind is passed over while its size and time are unchanged; with a new size
        // or time it is transferred again.
        if (left != leftBehind_.end() && left->second == Stamp{rec.Size, rec.Time}) continue;
        if (Excluded(name)) continue;
        // Settled takes the size without a sign: a record's Size of -1294967296 is passed as
        // 3000000000. With a settleMs of 0 the check is skipped and the file is taken at once.
        if (route_.settleMs != 0 && !settle_.Settled(name, static_cast<uint32_t>(rec.Size))) continue;
        if (!TransferOne(rec)) {
            stopped = true;  // paused: the rest waits for the destination
            break;
        }
        if (SecondsSince(lastProgress) >= kProgressEverySeconds) {
            lastProgress = Clock::now();
            const double s = SecondsSince(start);
            const uint64_t bytes = totals_.bytes - bytesBefore;
            std::fprintf(stderr, "... %s: %llu files, %.1f MB, %.1f MB/s, %llu failed\n",
                         route_.name.c_str(),
                         static_cast<unsigned long long>(totals_.moved + totals_.copied +
                                                         totals_.current - filesBefore),
                         bytes / 1e6, MegabytesPerSecond(bytes, s),
                         static_cast<unsigned long long>(totals_.failures - failuresBefore));
        }
        if (stop()) {
            stopped = true;
            break;
        }
    }
    const bool cycled = records.Cycled();
    const std::set<std::string>& seen = records.Seen();
    // After a cycle or a stop, a name missing from seen may belong to a file that is still there.
    // Pruning then would lose its failure count, or its left-behind stamp and with it the reason
    // to pass it over.
    if (!cycled && !stopped) {
        // The poll saw every ready file: forget the ones that are gone.
        attempts_.KeepOnly(seen);
        for (auto it = leftBehind_.begin(); it != leftBehind_.end();)
            it = seen.count(it->first) ? std::next(it) : leftBehind_.erase(it);
    }
    UpdateWaiting(pause_.has_value());
    // Logged once in the life of this object. With 130 files ready and 100 seen, the line says
    // that 30 were not reached and asks for a batch above 130.
    if (cycled && !batchWarned_) {
        const int32_t ready = GetFilesCount(key_);
        if (ready > static_cast<int32_t>(seen.size())) {
            batchWarned_ = true;
            log_.Write("warning", {{"route", route_.name},
                                   {"reason", std::to_string(ready - static_cast<int32_t>(seen.size())) +
                                                  " ready files not reached: the files left "
                                                  "behind fill every batch; raise batch above " +
                                                  std::to_string(ready)}});
        }
    }
}

std::vector<Field> RouteWatch::FileFields(const std::string& name, uint64_t size) const {
    return {{"route", route_.name}, {"name", name}, {"size", std::to_string(size)}};
}

// Returns false only when the route was paused, which makes Poll stop; after a failed, quarantined
// or skipped file it returns true and the poll goes on. The order of the steps matters: the
// destinations are probed before a failure is counted, and the source is looked for after the
// delivery, since only then does its presence tell whether it was left behind.
bool RouteWatch::TransferOne(const TFileInfoRec& rec) {
    const std::string ansiName = RecordName(rec);
    // A record cuts a longer name to its capacity: no file of the cut name is there, and
    // the library could neither transfer nor quarantine it. The file was reported once.
    if (ansiName.size() == kRecordNameCapacity &&
        !carry::host::IsFilePath(route_.incoming + ansiName))
        return true;
    const std::string name = carry::host::AnsiToUtf8(ansiName);
    const auto start = Clock::now();
    const Transfer transfer = TransferThroughLibrary(key_, route_, rec);
    totals_.transferSeconds += SecondsSince(start);
    const uint64_t size = transfer.size;

    if (!transfer.delivered) {
        const std::string message = LibraryMessage(key_);
        // Which failure this was is told by the destinations, not by the message: one
        // that is unavailable pauses the route and the file keeps its count.
        if (const std::optional<Outage> outage = ProbeDestinations(route_, size)) {
            PauseOn(*outage, ansiName, size, message);
            return false;
        }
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
        log_.Write("failed", fields);
        if (!attempts_.Due(ansiName)) return true;
        if (!route_.failed.empty()) {
            Quarantine(rec, name, size);
        } else if (attempts_.FirstWarning(ansiName)) {
            std::vector<Field> warn = FileFields(name, size);
            warn.push_back({"reason", "no failed directory: the file stays and is retried"});
            log_.Write("warning", warn);
        }
        return true;
    }

    // A delivery wipes the earlier failures, so a file is quarantined only for attempts that
    // failed in a row.
    attempts_.Forget(ansiName);
    CarryString arc{};
    GetArcName(&arc, key_);
    // A move that leaves its source found the destination already holding the file, or
    // made its copies and could not delete the source (a directory that refuses it): either
    // way the file is reported once and left alone until it changes.
    const bool stays = IsFileExists(key_, rec) == 0;
    // IsFileExists answers 0 while the source is still there. That is the normal end of a copy
    // too, and the stamp is what keeps the next poll from copying the same file again.
    if (stays) leftBehind_[ansiName] = Stamp{rec.Size, rec.Time};
    const bool current = route_.move && stays;
    std::vector<Field> fields = FileFields(name, size);
    fields.push_back({"to", carry::host::AnsiToUtf8(route_.dest)});
    if (!route_.second.empty()) fields.push_back({"second", carry::host::AnsiToUtf8(route_.second)});
    if (route_.compare) {
        CarryString arcFile{};
        GetArcFileName(&arcFile, key_);
        if (arc.Length != 0 || arcFile.Length != 0)
            fields.push_back({"archive", carry::host::AnsiToUtf8(Text(arc) + Text(arcFile))});
    } else if (arc.Length != 0) {
        fields.push_back({"prefix", carry::host::AnsiToUtf8(Text(arc))});
    }
    // Such a file adds neither to the bytes nor to handled_; its stamp in leftBehind_ already
    // takes it out of the waiting count.
    if (current) {
        ++totals_.current;
        fields.push_back({"note", "in the destination; the source stays (it was there already, "
                                  "or its directory refused the deletion)"});
        log_.Write("current", fields);
        return true;
    }
    totals_.bytes += size;
    ++(route_.move ? totals_.moved : totals_.copied);
    handled_.insert(ansiName);
    const double when = carry::host::UnixSecondsOf(carry::host::FileTimeNow());
    stats_.Update([&](RouteStats& s) {
        ++s.deliveredFiles;
        s.deliveredBytes += size;
        s.lastDelivery = when;
    });
    log_.Write(route_.move ? "moved" : "copied", fields);
    return true;
}

// Moves a file that used up its attempts into the failed directory and writes the reason beside
// it. Each refusal logs one line and returns before anything is counted or forgotten, so the file
// keeps its failure record.
void RouteWatch::Quarantine(const TFileInfoRec& rec, const std::string& name, uint64_t size) {
    const std::string ansiName = RecordName(rec);
    std::vector<Field> fields = FileFields(name, size);
    auto refuse = [&](const std::string& why) {
        fields.push_back({"message", why});
        fields.push_back({"incoming", carry::host::AnsiToUtf8(route_.incoming)});
        fields.push_back({"failed", carry::host::AnsiToUtf8(route_.failed)});
        log_.Write("quarantine-failed", fields);
    };
    if (!carry::host::MakeDirectories(route_.failed)) {
        refuse("cannot create the failed directory " + carry::host::AnsiToUtf8(route_.failed));
        return;
    }
    // Moved by the library itself; a name the failed directory already holds goes to its
    // DUBL folder.
    const CarryString in = Str(route_.incoming), failed = Str(route_.failed), none = Str("");
    if (!CopyFileExt(key_, &in, &failed, &none, rec, &none, 1, 1, 0)) {
        refuse(LibraryMessage(key_));
        return;
    }
    // A call that succeeded may still have left the source in place, so success alone does not
    // prove the move.
    if (IsFileExists(key_, rec) == 0) {
        refuse("the failed directory already holds this file with its size and date; it stays");
        return;
    }
    CarryString arc{};
    GetArcName(&arc, key_);
    const std::string prefix = arc.Length != 0 ? Text(arc) : route_.failed;
    const std::string reasonPath = prefix + ansiName + ".reason.txt";
    // Looked up before the Forget below, which drops the record that the reason text is made from.
    const FailureRecord* record = attempts_.Find(ansiName);
    const bool wrote =
        record != nullptr &&
        carry::host::WriteWholeFile(reasonPath, ReasonText(route_.name,
                                                           carry::host::AnsiToUtf8(route_.incoming),
                                                           name, *record));
    ++totals_.quarantined;
    handled_.insert(ansiName);
    stats_.Update([](RouteStats& s) { ++s.quarantined; });
    attempts_.Forget(ansiName);
    fields.push_back({"to", carry::host::AnsiToUtf8(prefix)});
    fields.push_back({"reason", wrote ? carry::host::AnsiToUtf8(reasonPath)
                                      : "the reason file could not be written"});
    log_.Write("quarantined", fields);
}

}  // namespace carryhost
