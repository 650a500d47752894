// The harness of the end-to-end tests of carry watch: carry.exe started in the background
// on a routes file in a scratch directory, its log and console read while it runs, and
// stopped with its stop file.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/host/wide_names.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/scratch.h"

namespace carry::test::watch {

using carry::platform::ChildProcess;
using carry::platform::MonotonicSeconds;
using carry::platform::SleepMs;

inline constexpr double kInterval = 0.4;  // seconds between polls in these tests
inline constexpr char kIntervalText[] = "0.4";
// Room for a loaded machine on top of what a claim allows; the claims are about polls,
// not about speed.
inline constexpr double kSlack = 10.0;
inline constexpr double kStartLimit = 30.0;  // the first start of a program under Wine is slow
inline constexpr char kTakenMessage[] = "Файл назначения уже сушествует!";  // the library's, in UTF-8

inline std::string CarryExe() {
    const std::string self = carry::platform::ProgramPath();
    return self.substr(0, self.find_last_of('\\') + 1) + "carry.exe";
}

inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Seconds until `done` holds, checked every 20 ms; a negative answer when it did not
// within `limit`.
inline double SecondsUntil(const std::function<bool()>& done, double limit) {
    const double start = MonotonicSeconds();
    for (;;) {
        if (done()) return MonotonicSeconds() - start;
        if (MonotonicSeconds() - start > limit) return -1;
        SleepMs(20);
    }
}

inline size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The lines of `text` that hold `piece`.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& piece) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find(piece) != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// True when the log tells of a quarantine, done or tried.
inline bool Quarantined(const std::string& log) {
    return !LinesWith(log, " quarantined route=").empty() ||
           !LinesWith(log, " quarantine-failed route=").empty();
}

class CarryWatch : public ::testing::Test {
protected:
    ScratchDir scratch;
    const std::string routesFile = scratch / "routes.ini";
    const std::string stopFile = routesFile + ".stop";
    const std::string logFile = scratch / "watch.log";
    const std::string outputFile = scratch / "console.txt";
    ChildProcess carry;

    void TearDown() override {
        if (!carry.Wait(0)) {
            WriteFile(stopFile, "");
            carry.Wait(10000);
        }
    }

    void WriteRoutes(const std::string& text) { WriteFile(routesFile, text); }

    // Starts carry watch on the routes file with `extra` options; true once its log
    // shows every route registered.
    // Starts carry watch and waits until its routes are started. Under Wine a program now
    // and then ends before its own code runs, having written nothing: that start is made
    // again.
    bool Start(const std::string& extra = {}, const std::string& interval = kIntervalText) {
        std::string cmd = Quoted(CarryExe());
        cmd.append(" watch --routes ").append(Quoted(routesFile));
        cmd.append(" --interval ").append(interval);
        cmd.append(" --log ").append(Quoted(logFile)).append(" ").append(extra);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (!carry.Start(cmd, outputFile)) return false;
            SecondsUntil(
                [&] { return carry.Wait(0) || Log().find(" route route=") != std::string::npos; },
                kStartLimit);
            if (Log().find(" route route=") != std::string::npos) return true;
            if (!carry.Wait(0)) return false;
            std::fprintf(stderr, "carry ended with code %u before it started its routes\n",
                         static_cast<unsigned>(carry.ExitCode()));
            if (!Output().empty() || !Log().empty()) return false;
        }
        return false;
    }

    // Creates the stop file; answers the seconds until carry ended (negative: it did not).
    double Stop(double limit = kInterval + kSlack) {
        WriteFile(stopFile, "");
        return SecondsUntil([&] { return carry.Wait(0); }, limit);
    }

    std::string Log() const { return ReadText(logFile); }
    // Seconds until the log holds `piece` (negative: not within `limit`). A transfer is
    // logged once it is complete, while its target exists by name from the moment it is
    // created: a wait for the file would read a copy still being written.
    double UntilLogged(const std::string& piece, double limit) const {
        return SecondsUntil([&] { return Log().find(piece) != std::string::npos; }, limit);
    }
    std::string Output() const { return ReadText(outputFile); }
};

inline std::string RouteSection(const std::string& name, const std::string& in, const std::string& out,
                         const std::string& more = {}) {
    return "[" + name + "]\nincoming = " + in + "\ndestination = " + out + "\n" + more + "\n";
}


}  // namespace carry::test::watch
