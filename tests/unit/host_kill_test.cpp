// A host moving large files, terminated at random moments: whatever moment it dies at,
// nothing but a whole, dated copy stands under a destination name (an empty file
// included), no partial staged copy stays, and every file is whole in the incoming
// directory or in every destination. A kill may leave a file under a temporary name in a
// destination's temporary folder (a whole copy waiting for its rename, or, killed between
// its creation and its deletion mark, an empty one), and a whole source in the incoming
// directory's temporary folder, renamed there to be deleted once every copy was in place.
// The same drain run again after each kill completes the moves, and a sweep once the age
// bound of leftovers has passed removes those: no source left, every file delivered once,
// nothing left under a temporary name.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/aged_sweep.h"
#include "support/drain_host.h"
#include "support/scratch.h"
#include "support/tree.h"
#include "transfer/temp_names.h"

using namespace carry;
using namespace carry::test;

namespace {

constexpr uint32_t kSeed = 20261223;
constexpr int kKillsPerCase = 4;
// Files added to the incoming directory before each kill.
constexpr int kFilesPerKill = 10;
constexpr size_t kFileSize = 4 * 1024 * 1024;
// A kill comes within this many milliseconds of the host's first transfer; the files
// of one round take longer than that to drain, so that the kill meets a transfer.
constexpr int kKillWindowMs = 40;

struct Case {
    const char* name;
    bool ext2;
    bool second;
    bool stage;
};

const Case kCases[] = {
    {"CopyFileExt", false, false, false},        {"CopyFileExt, second", false, true, false},
    {"CopyFileExt, staging", false, false, true}, {"CopyFileExt2", true, false, false},
    {"CopyFileExt2, second", true, true, false}, {"CopyFileExt2, staging", true, false, true},
};

std::string NameOf(int kill, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "K%dBIG%02d.BIN", kill, i);
    return name;
}

// True when `f` is one of the files sent, bytes and date.
bool IsWholeCopy(const Tree& sent, const FileState& f) {
    for (const auto& [name, original] : sent)
        if (original == f) return true;
    return false;
}

// What the directories hold after a kill, against what was sent; answers what broke,
// one line each. `leftovers` receives the files that wait under a temporary name.
std::vector<std::string> Violations(const Case& c, const Tree& sent, const std::string& in,
                                    const std::string& out, const std::string& arc,
                                    const std::string& stage, std::vector<std::string>& leftovers) {
    std::vector<std::string> broken;
    const Tree sources = Snapshot(in), mains = Snapshot(out),
               seconds = c.second ? Snapshot(arc) : Tree{},
               staged = c.stage ? Snapshot(stage) : Tree{};
    auto whole = [&](const std::string& name, const FileState& f) {
        const auto original = sent.find(name);
        return original != sent.end() && original->second == f;
    };
    const std::string temp(TempFolder);
    for (const auto& [name, f] : sources) {
        // A move renames its source into the incoming directory's temporary folder once
        // every copy is in place, then deletes it: a kill in between leaves it there whole.
        if (name.compare(0, temp.size(), temp) == 0) {
            if (IsWholeCopy(sent, f))
                leftovers.push_back("source " + name + " (whole)");
            else
                broken.push_back("source " + name + " left under a temporary name is partial");
            continue;
        }
        if (!whole(name, f)) broken.push_back("source " + name + " changed");
    }
    for (const Tree* dest : {&mains, &seconds, &staged}) {
        const std::string role =
            dest == &mains ? "destination " : dest == &seconds ? "second " : "staged ";
        for (const auto& [name, f] : *dest) {
            if (name.compare(0, temp.size(), temp) == 0) {
                leftovers.push_back(role + name +
                                    (IsWholeCopy(sent, f) ? " (whole)" : " (partial)"));
                continue;
            }
            if (!whole(name, f))
                broken.push_back(role + name + " is partial or undated (" +
                                 std::to_string(f.bytes.size()) + " bytes)");
        }
    }
    for (const auto& [name, f] : sent) {
        const bool delivered = mains.count(name) && whole(name, mains.at(name)) &&
                               (!c.second || (seconds.count(name) && whole(name, seconds.at(name))));
        if (!sources.count(name) && !delivered) broken.push_back(name + " is lost");
    }
    return broken;
}

// What the directories hold once the same drain has run again after a kill: no source
// left, every file delivered once to every destination, whole and dated, no staged copy,
// nothing under a temporary name.
std::vector<std::string> Unfinished(const Case& c, const Tree& sent, const std::string& in,
                                    const std::string& out, const std::string& arc,
                                    const std::string& stage) {
    std::vector<std::string> broken;
    const Tree sources = Snapshot(in), mains = Snapshot(out),
               seconds = c.second ? Snapshot(arc) : Tree{},
               staged = c.stage ? Snapshot(stage) : Tree{};
    auto holds = [&](const Tree& dest, const std::string& name) {
        const auto f = dest.find(name);
        return f != dest.end() && f->second == sent.at(name);
    };
    for (const auto& [name, f] : sources)
        if (!sent.count(name)) broken.push_back("source " + name + " is left under a temporary name");
    for (const auto& [name, f] : sent) {
        if (sources.count(name)) {
            broken.push_back("source " + name + " is left");
            continue;
        }
        if (!holds(mains, name)) broken.push_back(name + " is not in the destination");
        if (c.second && !holds(seconds, name)) broken.push_back(name + " has no second copy");
    }
    for (const Tree* dest : {&mains, &seconds})
        for (const auto& [name, f] : *dest)
            if (!sent.count(name)) broken.push_back(name + " was delivered more than once or left under a temporary name");
    for (const auto& [name, f] : staged) broken.push_back("staged copy " + name + " is left");
    return broken;
}

}  // namespace

TEST(HostKill, AKilledHostLeavesNoPartialFileAndTheNextDrainCompletes) {
    std::printf("kill moments drawn from seed %u\n", kSeed);
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> delay(0, kKillWindowMs);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir root;
        const std::string in = root.MakeSubdir("in"), out = root.MakeSubdir("out"),
                          arc = root.MakeSubdir("arc"), stage = root.MakeSubdir("stage");
        Tree sent;
        std::vector<std::string> args = {in, out};
        if (c.ext2) args.push_back("--ext2");
        if (c.second) args.insert(args.end(), {"--second", arc});
        if (c.stage) args.insert(args.end(), {"--stage", stage});
        // Each kill meets the directory as the kills before left it, with new files added;
        // what one kill broke is reported once.
        std::set<std::string> reported;
        for (int k = 0; k < kKillsPerCase; ++k) {
            for (int i = 0; i < kFilesPerKill; ++i) {
                const FileState f{RandomBytes(kFileSize + 4097 * i, 100 * k + i),
                                  DosTime(2024, 2, 3 + k, 4, 5, 2 * i)};
                PutFile(in + NameOf(k, i), f);
                sent[NameOf(k, i)] = f;
            }
            const std::string ready = root / ("ready" + std::to_string(k));
            std::vector<std::string> withReady = args;
            withReady.insert(withReady.end(), {"--ready", ready});
            platform::ChildProcess host;
            // Under Wine a program now and then ends before its own code runs: a host that
            // ends before its first transfer is started again.
            for (int attempt = 1; attempt <= 3 && !Exists(ready); ++attempt) {
                ASSERT_TRUE(StartDrainHost(host, withReady));
                while (!Exists(ready) && !host.Wait(1)) {
                }
                if (!Exists(ready))
                    std::printf("drain_host ended with code %u before its first transfer\n",
                                static_cast<unsigned>(host.ExitCode()));
            }
            ASSERT_TRUE(Exists(ready)) << "the host never began a transfer";
            const int ms = delay(random);
            platform::SleepMs(ms);
            EXPECT_FALSE(host.Wait(0)) << "the host drained everything before kill " << k + 1;
            host.Kill();
            ASSERT_TRUE(host.Wait(5000));
            std::vector<std::string> leftovers;
            for (const std::string& v : Violations(c, sent, in, out, arc, stage, leftovers))
                if (reported.insert(v).second)
                    ADD_FAILURE() << v << ", after kill " << k + 1 << " at " << ms
                                  << " ms after the host's first transfer began";
            for (const std::string& e : leftovers)
                std::printf("%s: %s left under its temporary name by kill %d at %d ms\n",
                            c.name, e.c_str(), k + 1, ms);
            // The same drain run again completes whatever the kill interrupted.
            platform::ChildProcess rerun;
            bool finished = false;
            for (int attempt = 1; attempt <= 3 && !finished; ++attempt) {
                ASSERT_TRUE(StartDrainHost(rerun, args));
                ASSERT_TRUE(rerun.Wait(120000)) << "the drain after kill " << k + 1 << " hangs";
                finished = rerun.ExitCode() == 0;
            }
            ASSERT_TRUE(finished) << "the drain after kill " << k + 1 << " failed";
            // What the kill left under a temporary name is moments old; the sweep takes it
            // once the age bound has passed.
            SweepAsIfAged({in, out, arc, stage});
            for (const std::string& v : Unfinished(c, sent, in, out, arc, stage))
                if (reported.insert(v).second)
                    ADD_FAILURE() << v << ", after the drain that followed kill " << k + 1
                                  << " (at " << ms << " ms)";
        }
    }
}
