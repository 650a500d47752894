// What the service tells the Windows event log: the text carry.exe's message table gives
// each event, and the events a watch run as the service reports, recorded at the host's
// system-call seam (this Wine's event log keeps nothing that could be read back).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "carry/carry_watch.h"
#include "carry/commands/watch.h"
#include "carry/report/system_events.h"
#include "carry_events.h"
#include "platform/host/event_source.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"

using namespace carry::test;
using namespace carry::test::watch;
using carry::host::AnsiToUtf8;
using carry::host::ReportedEvent;

namespace {

// ReportedEvent::type is compared with these, so they must keep the values Windows gives the
// types.
constexpr uint16_t kError = 1, kWarning = 2, kInformation = 4;  // the event log's types

// The events recorded while `run` runs.
std::vector<ReportedEvent> Recorded(const std::function<void()>& run) {
    // Recording is on only while `run` runs. Whatever `run` starts must have ended when it
    // returns, since an event reported later would be missing from the result.
    carry::host::RecordReportedEvents(true);
    // The answer is dropped on purpose: it clears out events left from before, which would
    // otherwise be counted as this run's.
    carry::host::TakeReportedEvents();
    run();
    carry::host::RecordReportedEvents(false);
    return carry::host::TakeReportedEvents();
}

// Keeps the order in which the events were reported. An id that never came gives an empty list, so
// callers assert the size before they index.
std::vector<ReportedEvent> WithId(const std::vector<ReportedEvent>& events, uint32_t id) {
    std::vector<ReportedEvent> found;
    for (const ReportedEvent& e : events)
        if (e.id == id) found.push_back(e);
    return found;
}

// carry watch with these arguments, in this process, as the service runs it.
int WatchAsService(const std::vector<std::string>& args, const std::string& source) {
    // RunWatch blocks until the watch ends and answers its exit code. A test that has to act while
    // the watch runs must therefore call this on a thread of its own.
    carryhost::WatchHost host;
    host.service = true;
    host.eventSource = source;
    return carryhost::RunWatch(args, host);
}

}  // namespace

TEST(ServiceEvents, EachEventsTextComesFromCarrysMessageTable) {
    // Each row holds an event's strings in the order its message uses them, and the whole text
    // they must give. A message with two places swapped fails here, as would one of the eight
    // strings of the stop event put under the wrong count. The quarantine row has a file name
    // outside ASCII, which must come through as the same UTF-8 bytes.
    const struct {
        uint32_t id;
        std::vector<std::string> strings;
        const char* text;
    } cases[] = {
        {CARRY_EVENT_STARTED, {"2", "2.0s", "D:\\r.ini.stop"},
         "carry watch started: 2 routes, polled every 2.0s; the stop file is D:\\r.ini.stop."},
        {CARRY_EVENT_STOPPED, {"service-stop", "5", "1", "0", "1234", "2", "1", "0"},
         "carry watch stopped (service-stop): 5 files moved, 1 copied, 0 already current, 1234 "
         "bytes; 2 failed attempts, 1 files quarantined, 0 still failing."},
        {CARRY_EVENT_NOT_STARTED, {"cannot read the routes file D:\\r.ini"},
         "carry watch did not start: cannot read the routes file D:\\r.ini"},
        {CARRY_EVENT_ROUTES_REFUSED, {"D:\\r.ini", "3", "batch takes a number from 1 to 65535"},
         "carry watch did not start: the routes file D:\\r.ini has a fault on line 3: batch takes "
         "a number from 1 to 65535"},
        {CARRY_EVENT_PAUSED, {"r", "destination", "E:\\out\\", "the directory is missing", "A.TXT"},
         "Route r paused: its destination directory E:\\out\\ is unavailable (the directory is "
         "missing). The file A.TXT waits; carry probes the directory at each poll."},
        {CARRY_EVENT_RESUMED, {"r", "destination", "E:\\out\\", "12.5s"},
         "Route r resumed: its destination directory E:\\out\\ is available again after 12.5s."},
        {CARRY_EVENT_MISSING, {"r", "incoming", "D:\\in\\"},
         "Route r paused: its incoming directory D:\\in\\ is missing. carry looks for it at each "
         "poll."},
        {CARRY_EVENT_FOUND, {"r", "incoming", "D:\\in\\"},
         "Route r resumed: its incoming directory D:\\in\\ is there again."},
        {CARRY_EVENT_QUARANTINED, {"r", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt", "3000", "D:\\in\\failed\\", "D:\\in\\failed\\C.TXT.reason.txt"},
         "Route r moved the file \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt (3000 bytes) into "
         "its failed directory D:\\in\\failed\\: it failed too many times in a row. Why is "
         "written in D:\\in\\failed\\C.TXT.reason.txt."},
        {CARRY_EVENT_QUARANTINE_FAILED, {"r", "C.TXT", "D:\\in\\failed\\", "access denied", "D:\\in\\"},
         "Route r could not move the failing file C.TXT into its failed directory "
         "D:\\in\\failed\\: access denied. The file stays in D:\\in\\ and is tried again."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(carry::host::EventMessageText(CarryExe(), c.id, c.strings), c.text) << c.id;
    EXPECT_EQ(carry::host::EventMessageText(CarryExe(), 0x60000063, {}), "") << "no such event";
}

// A watch run as the service: its start, a destination missing and found again, a
// quarantine, and its stop reach the event log with the strings of their log lines; a
// delivery does not.
TEST(ServiceEvents, TheServiceReportsItsStartPausesQuarantinesAndStop) {
    ScratchDir scratch;
    // The watch looks for its stop file beside the routes file, under the same name with ".stop"
    // added. Writing it is how this test ends the watch.
    const std::string routesFile = scratch / "routes.ini", stopFile = routesFile + ".stop";
    const std::string logFile = scratch / "watch.log";
    auto Log = [&] { return ReadText(logFile); };
    // Answers the seconds waited; the calls below take a value of 0 or more as found and a
    // negative one as time run out.
    auto UntilLogged = [&](const std::string& piece, double limit) {
        return SecondsUntil([&] { return Log().find(piece) != std::string::npos; }, limit);
    };
    const std::string inQ = scratch.MakeSubdir("inq"), outQ = scratch.MakeSubdir("outq");
    // `later` is only a name at this point. The directory must not exist when the watch starts, or
    // route m would never be reported missing.
    const std::string inM = scratch.MakeSubdir("inm"), later = scratch / "later\\";
    // With attempts = 1 the first failure already sends a file to quarantine, and settle = 0 keeps
    // the watch from waiting for files to come to rest.
    WriteFile(routesFile, RouteSection("q", inQ, outQ, "settle = 0\nattempts = 1") +
                              RouteSection("m", inM, later, "settle = 0"));
    WriteFile(outQ + "C.TXT", "the destination's own file");  // the name is taken
    // Cannot be delivered because of the C.TXT above. Its 3000 bytes come back as the size in the
    // quarantine event.
    WriteFile(inQ + "c.txt", std::string(3000, 'c'));
    // The one file that gets through. Its 9 bytes are the byte count in the stop event.
    WriteFile(inQ + "d.txt", "delivered");
    int code = -1;
    const std::vector<ReportedEvent> events = Recorded([&] {
        // The watch needs its own thread, as this one has to read the log, make the directory and
        // write the stop file meanwhile.
        std::thread watch([&] {
            code = WatchAsService({"--routes", routesFile, "--interval", kIntervalText, "--log", logFile},
                                  "carry-test");
        });
        // The order matters: the directory is made only after the log has called it missing, so
        // that there is something to find again. The first step that fails skips the others, but
        // the stop below is still reached.
        const bool seen =
            UntilLogged(" quarantined route=q name=C.TXT ", kStartLimit) >= 0 &&
            UntilLogged(" missing route=m ", kSlack) >= 0 &&
            carry::host::MakeDirectories(later) && UntilLogged(" found route=m ", 2 * kInterval + kSlack) >= 0;
        // Written whether or not the log lines were seen. Without it the watch would go on and the
        // join would never return.
        WriteFile(stopFile, "");
        // Joining inside the recorded run gets the stop event recorded, and makes `code` ready to
        // be read afterwards.
        watch.join();
        EXPECT_TRUE(seen) << Log();
    });
    EXPECT_EQ(code, 0) << Log();
    // Guards front() and back() below; the exact count is checked at the end, once the single
    // events have been looked at.
    ASSERT_GE(events.size(), 5u) << Log();

    EXPECT_EQ(events.front().id, static_cast<uint32_t>(CARRY_EVENT_STARTED));
    EXPECT_EQ(events.front().type, kInformation);
    // Two routes, the poll interval as text, and the stop file. Paths reach the event log as
    // UTF-8, so the expected ones are converted from the ANSI form used here.
    EXPECT_EQ(events.front().strings, (std::vector<std::string>{"2", "0.4s", AnsiToUtf8(stopFile)}));
    EXPECT_EQ(events.back().id, static_cast<uint32_t>(CARRY_EVENT_STOPPED));
    // In the order of the message: reason, 0 moved, 1 copied (d.txt), 0 already current, 9 bytes,
    // 1 failed attempt and 1 quarantined (both c.txt), 0 still failing.
    EXPECT_EQ(events.back().strings,
              (std::vector<std::string>{"stop-file", "0", "1", "0", "9", "1", "1", "0"}));

    const std::vector<ReportedEvent> missing = WithId(events, CARRY_EVENT_MISSING);
    // One event for the whole absence: a poll that finds the directory still missing must not add
    // another.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].type, kWarning);
    EXPECT_EQ(missing[0].strings, (std::vector<std::string>{"m", "destination", AnsiToUtf8(later)}));
    const std::vector<ReportedEvent> found = WithId(events, CARRY_EVENT_FOUND);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].strings, missing[0].strings);

    const std::vector<ReportedEvent> quarantined = WithId(events, CARRY_EVENT_QUARANTINED);
    ASSERT_EQ(quarantined.size(), 1u);
    EXPECT_EQ(quarantined[0].type, kWarning);
    // Route q names no failed directory, so it is the default one inside its incoming directory.
    const std::string failed = AnsiToUtf8(inQ + "failed\\");
    // The file was written as c.txt, but is reported under its upper-case name, which the reason
    // file's name is built from too.
    EXPECT_EQ(quarantined[0].strings,
              (std::vector<std::string>{"q", "C.TXT", "3000", failed, failed + "C.TXT.reason.txt"}));
    // The five are started, missing, found, quarantined and stopped.
    EXPECT_EQ(events.size(), 5u) << "a delivery, a failed attempt or a route's start is no event";
    // Each has a text in the message table, with every string it names.
    for (const ReportedEvent& e : events)
        EXPECT_FALSE(carry::host::EventMessageText(CarryExe(), e.id, e.strings).empty()) << e.id;
}

// A start refused: the routes file's fault with its file and line, a log that cannot be
// written; and a watch that is no service reports nothing.
TEST(ServiceEvents, AStartRefusedNamesTheFileAndLine) {
    ScratchDir scratch;
    const std::string routes = scratch / "routes.ini";
    WriteFile(routes, "[r]\nincoming = C:\\in\nbatch = 0\ndestination = C:\\out\n");
    const std::string log = scratch / "watch.log";
    std::vector<ReportedEvent> events = Recorded([&] {
        EXPECT_EQ(WatchAsService({"--routes", routes, "--log", log}, "carry-test"), 2);
    });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, static_cast<uint32_t>(CARRY_EVENT_ROUTES_REFUSED));
    EXPECT_EQ(events[0].type, kError);
    // File, line and fault are three separate strings here, while the log line checked next has
    // them joined as "file:3: fault" in its reason.
    EXPECT_EQ(events[0].strings, (std::vector<std::string>{AnsiToUtf8(routes), "3",
                                                           "batch takes a number from 1 to 65535"}));
    EXPECT_NE(ReadText(log).find(" not-started reason=\"" + routes + ":3: batch takes a number "
                                 "from 1 to 65535\" file=" + routes + " line=3"),
              std::string::npos)
        << ReadText(log);

    // The folder "missing" is never made, so this log cannot be opened. The routes file still has
    // its bad batch, yet the single event is about the log: the log is tried first.
    const std::string noLog = scratch / "missing\\watch.log";
    events = Recorded([&] {
        EXPECT_EQ(WatchAsService({"--routes", routes, "--log", noLog}, "carry-test"), 2);
    });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, static_cast<uint32_t>(CARRY_EVENT_NOT_STARTED));
    EXPECT_EQ(events[0].strings, std::vector<std::string>{"cannot write the log file " + AnsiToUtf8(noLog)});

    // With the file gone the refusal has no line to name, so it comes as one string and not as the
    // three of a faulty file.
    carry::platform::DeletePath(routes);
    events = Recorded([&] { EXPECT_EQ(WatchAsService({"--routes", routes}, "carry-test"), 2); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].strings, std::vector<std::string>{"cannot read the routes file " + AnsiToUtf8(routes)});
    events = Recorded([&] { EXPECT_EQ(WatchAsService({"--routes", routes}, ""), 2); });
    EXPECT_TRUE(events.empty()) << "a watch that is no service";
}
