// carry as a Windows service, end to end under Wine: installed with carry service (its
// event source with it), started and stopped with sc, fed files while it runs, and removed. The test programs run under a
// wineserver that outlives them, which the services need.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/event_source.h"
#include "platform/host/host_files.h"
#include "platform/host/wide_names.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::platform::ChildProcess;
using carry::platform::MonotonicSeconds;
using carry::platform::SleepMs;

namespace {

constexpr double kPoll = 2.0;        // the service's watch polls every 2 s (the default)
constexpr double kSlack = 10.0;      // room for a loaded machine
constexpr double kStartLimit = 30.0; // a program's first start under Wine is slow

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// The text with each run of spaces made one, so that sc's columns do not matter.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c == '\r' ? ' ' : c);
    return out;
}

bool SecondsUntil(const std::function<bool()>& done, double limit) {
    const double start = MonotonicSeconds();
    while (!done()) {
        if (MonotonicSeconds() - start > limit) return false;
        SleepMs(50);
    }
    return true;
}

class CarryService : public ::testing::Test {
protected:
    ScratchDir scratch;
    const std::string dir = scratch.MakeSubdir("carry service");  // a space to quote
    const std::string routesFile = dir + "routes.ini";
    const std::string logFile = routesFile + ".log";  // the service's log when none is named
    const std::string name = "carry-test-" + std::to_string(static_cast<uint64_t>(MonotonicSeconds() * 1000));
    bool installed = false;

    void TearDown() override {
        if (installed) Run(Carry() + " service remove --name " + name);
    }

    static std::string Carry() {
        const std::string self = carry::platform::ProgramPath();
        return Quoted(self.substr(0, self.find_last_of('\\') + 1) + "carry.exe");
    }

    // Runs a command to its end; answers its exit code and leaves its output in `output`.
    uint32_t Run(const std::string& cmd, std::string* output = nullptr) {
        const std::string file = scratch / "run.txt";
        ChildProcess child;
        if (!child.Start(cmd, file) || !child.Wait(static_cast<uint32_t>(kStartLimit * 1000)))
            return 0xFFFFFFFF;
        if (output != nullptr) *output = ReadText(file);
        return child.ExitCode();
    }

    // What sc query says of the service, its columns squeezed.
    std::string Query() {
        std::string output;
        Run("sc query " + name, &output);
        return Squeezed(output);
    }
    bool StateIs(const char* state) { return Query().find(std::string(" ") + state) != std::string::npos; }

    std::string Log() const { return ReadText(logFile); }
    bool Logged(const std::string& piece, double limit) const {
        return SecondsUntil([&] { return Log().find(piece) != std::string::npos; }, limit);
    }
};

}  // namespace

TEST_F(CarryService, RunsTheWatchUntilTheServiceManagerStopsItAfterTheFileInHand) {
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    std::string output;
    EXPECT_EQ(Run(Carry() + " service install --routes " + Quoted(routesFile) + " --name " + name,
                  &output),
              2u)
        << "installed on a routes file that does not exist";
    EXPECT_NE(output.find("cannot read the routes file " + routesFile), std::string::npos) << output;

    WriteFile(routesFile,
              "[r]\nincoming = " + in + "\ndestination = " + out + "\nmove = yes\nsettle = 0\n");
    ASSERT_EQ(Run(Carry() + " service install --routes " + Quoted(routesFile) + " --name " + name,
                  &output),
              0u)
        << output;
    installed = true;
    EXPECT_EQ(Run(Carry() + " service install --routes " + Quoted(routesFile) + " --name " + name,
                  &output),
              3u);
    EXPECT_NE(output.find("a service of that name is already installed"), std::string::npos)
        << output;
    // Its event source in the Application log names carry.exe's message table; the refused
    // second install left it as it was.
    carry::host::EventSourceEntry source;
    ASSERT_TRUE(carry::host::ReadEventSource(name, source)) << carry::host::EventSourceKey(name);
    const std::string exe = Carry().substr(1, Carry().size() - 2);
    EXPECT_EQ(carry::host::UpperAnsi(source.messageFile), carry::host::UpperAnsi(exe));
    EXPECT_EQ(source.typesSupported, 7u) << "errors, warnings and information";
    ASSERT_EQ(Run("sc start " + name, &output), 0u) << output;
    ASSERT_TRUE(Logged(" route route=r ", kStartLimit)) << Log();
    EXPECT_TRUE(SecondsUntil([&] { return StateIs("RUNNING"); }, kSlack)) << Query();

    WriteFile(in + "a.txt", "while it runs");
    ASSERT_TRUE(Logged(" moved route=r name=A.TXT size=13 ", 2 * kPoll + kSlack)) << Log();
    EXPECT_EQ(ReadText(out + "A.TXT"), "while it runs");

    // Large moves, one after another, sparse so that they are made at once; sc stop once
    // the first is under way. sc starts slowly on a loaded machine, so its stop may land in
    // a later move: whichever is in hand is finished, and no other is begun. Only the files
    // moved are written, so there are enough for the slowest stop to land before the last.
    constexpr uint64_t kBig = uint64_t{512} << 20;
    const std::vector<std::string> bigs = {"BIG1.DAT", "BIG2.DAT", "BIG3.DAT", "BIG4.DAT",
                                           "BIG5.DAT", "BIG6.DAT", "BIG7.DAT", "BIG8.DAT"};
    for (const std::string& big : bigs) {
        WriteFile(in + big, "");
        ASSERT_TRUE(carry::host::SetFileLength(in + big, kBig));
    }
    // A copy is written under a temporary name in the destination's own folder.
    const std::string temporary = out + ".carrylib-tmp\\";
    ASSERT_TRUE(SecondsUntil(
                    [&] {
                        if (!carry::test::FileNames(temporary).empty()) return true;
                        for (const std::string& big : bigs)
                            if (Exists(out + big)) return true;
                        return false;
                    },
                    2 * kPoll + kSlack))
        << Log();
    ASSERT_EQ(Run("sc stop " + name, &output), 0u) << output;
    // The answer to the stop request, which sc shows: the stop is under way.
    EXPECT_NE(Squeezed(output).find("STATE : 3 STOP_PENDING"), std::string::npos) << output;
    ASSERT_TRUE(Logged(" stop reason=service-stop ", 120)) << Log();
    EXPECT_TRUE(SecondsUntil([&] { return StateIs("STOPPED"); }, kSlack)) << Query();
    EXPECT_NE(Query().find("WIN32_EXIT_CODE : 0 "), std::string::npos) << Query();

    std::string log = Log();
    const size_t stopping = log.find(" stopping reason=service-stop");
    ASSERT_NE(stopping, std::string::npos) << log;
    size_t movedBefore = 0, movedAfter = 0;
    for (const std::string& big : bigs) {
        const size_t moved = log.find(" moved route=r name=" + big + " size=536870912 ");
        uint64_t size = 0;
        if (moved == std::string::npos) {
            // Not begun: it waits in the incoming directory, whole, with nothing delivered.
            EXPECT_TRUE(carry::host::RealFileSize(in + big, size)) << big;
            EXPECT_EQ(size, kBig) << big;
            EXPECT_FALSE(Exists(out + big)) << big << " begun after the stop: " << log;
            continue;
        }
        ++(moved < stopping ? movedBefore : movedAfter);
        EXPECT_TRUE(carry::host::RealFileSize(out + big, size)) << big;
        EXPECT_EQ(size, kBig) << big;
        EXPECT_FALSE(Exists(in + big)) << big;
    }
    EXPECT_EQ(movedAfter, 1u) << "the file in hand when the stop came: " << log;
    EXPECT_LT(movedBefore + movedAfter, bigs.size()) << "the stop came after the last move";
    EXPECT_NE(log.find(" stop reason=service-stop moved=" + std::to_string(2 + movedBefore) +
                       " copied=0 "),
              std::string::npos)
        << log;

    // A routes file that cannot be read stops the service at its start, with a
    // service-specific exit code and a log line that says why.
    carry::platform::DeletePath(routesFile);
    Run("sc start " + name);
    ASSERT_TRUE(Logged(" not-started reason=\"cannot read the routes file " + routesFile + "\"",
                       kStartLimit))
        << Log();
    EXPECT_TRUE(SecondsUntil([&] { return StateIs("STOPPED"); }, kSlack)) << Query();
    log = Query();
    EXPECT_NE(log.find("WIN32_EXIT_CODE : 1066 "), std::string::npos) << log;
    EXPECT_NE(log.find("SERVICE_EXIT_CODE : 2 "), std::string::npos) << log;

    ASSERT_EQ(Run(Carry() + " service remove --name " + name, &output), 0u) << output;
    installed = false;
    EXPECT_NE(output.find("removed the service " + name), std::string::npos) << output;
    EXPECT_FALSE(carry::host::ReadEventSource(name, source)) << "the event source stayed";
    EXPECT_NE(Run("sc query " + name), 0u) << "still installed";
    EXPECT_EQ(Run(Carry() + " service remove --name " + name, &output), 3u);
    EXPECT_NE(output.find("no service of that name is installed"), std::string::npos) << output;
}
