// Instances used from separate threads at once: each thread drains its own directory
// through its own instance while another registers and closes instances of other keys;
// a close waits for the call in hand; the fault seam counts every thread's calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "frame/exports.h"
#include "frame/messages.h"
#include "platform/faults.h"
#include "platform/text.h"
#include "support/scratch.h"
#include "support/tree.h"

using namespace carry;
using namespace carry::test;
using platform::Call;

namespace {

constexpr int kWorkers = 8;
constexpr int kFilesPerWorker = 120;

std::string NameOf(int worker, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "W%dF%03d.DAT", worker, i);
    return name;
}

std::string ErrorOf(int32_t key) {
    CarryString err{};
    carrylib_GetCopyFileErr(&err, key);
    return Text(err);
}

// How each worker transfers: both operations, moves and copies. A worker that copies
// takes all its files in one batch (the sources stay, so a second scan would hand them
// out again); one that moves takes small batches and scans many times.
struct Mode {
    bool ext2;
    bool move;
    bool second;  // an archive copy as well
    bool stage;   // through a staging directory
};
constexpr Mode kModes[] = {
    {false, true, false, false},
    {false, false, true, false},
    {true, true, true, false},
    {true, false, true, true},
};

// One worker's own directories, files and findings; problems are gathered here and
// reported by the main thread.
struct Worker {
    int index = 0;
    int32_t key = 0;
    Mode mode{};
    std::string in, out, second, stage;
    Tree sent;
    int delivered = 0;
    std::vector<std::string> problems;

    void Problem(const std::string& what) {
        if (problems.size() < 20) problems.push_back(what);
    }

    void Run() {
        if (carrylib_InitFileLib(key, mode.move ? 7 : 1000) != 1) return Problem("InitFileLib");
        const CarryString sIn = Str(in), sOut = Str(out);
        const CarryString sSecond = Str(mode.second ? second : ""), sStage = Str(mode.stage ? stage : "");
        const CarryString mask = Str("*.DAT");
        if (carrylib_SetCurrentDirectory(key, &sIn) != 1) return Problem("SetCurrentDirectory");
        carrylib_SetCurrentMask(key, &mask);
        carrylib_RescanSearchDirectory(key);
        auto transfer = mode.ext2 ? carrylib_CopyFileExt2 : carrylib_CopyFileExt;
        TFileInfoRec rec;
        for (carrylib_GetFirstFile(&rec, key); rec.NameLength != 0; carrylib_GetFirstFile(&rec, key)) {
            const std::string name(rec.Name, rec.NameLength);
            if (transfer(key, &sIn, &sOut, &sSecond, rec, &sStage, mode.move, 1, 0) != 1) {
                Problem(name + ": transfer failed: " + ErrorOf(key));
                continue;
            }
            ++delivered;
            CheckReports(name);
            if (delivered % 4 == 0) CheckOwnMessages(name);
        }
        carrylib_CloseFileLib(key);
    }

    // What the transfer left for GetArcName and GetArcFileName is this instance's own.
    void CheckReports(const std::string& name) {
        CarryString arc{}, arcFile{};
        carrylib_GetArcName(&arc, key);
        carrylib_GetArcFileName(&arcFile, key);
        const std::string wantArc = mode.ext2 ? second : out;
        if (Text(arc) != wantArc) Problem(name + ": GetArcName " + Text(arc));
        if (mode.ext2 && Text(arcFile) != name) Problem(name + ": GetArcFileName " + Text(arcFile));
    }

    // Failures that name this instance's own working directory and file.
    void CheckOwnMessages(const std::string& name) {
        const std::string gone = "GONE" + name;
        const TFileInfoRec missing = MakeRec(gone, 10, DosTime(2024, 1, 1, 0, 0, 0));
        if (carrylib_SetFileAttr(key, missing) != 0) Problem(gone + ": SetFileAttr succeeded");
        const std::string dateMessage = std::string(msg::OpenFailed) + in + gone;
        if (ErrorOf(key) != dateMessage) Problem(gone + ": SetFileAttr message " + ErrorOf(key));
        if (!mode.ext2) return;
        const CarryString sIn = Str(in), sOut = Str(out), sSecond = Str(second), none = Str("");
        if (carrylib_CopyFileExt2(key, &sIn, &sOut, &sSecond, missing, &none, 1, 1, 0) != 0)
            Problem(gone + ": CopyFileExt2 of a missing file succeeded");
        const std::string sourceMessage =
            std::string(msg::SourceMissingLead) + in + gone + msg::SourceMissingTail;
        if (ErrorOf(key) != sourceMessage) Problem(gone + ": CopyFileExt2 message " + ErrorOf(key));
    }
};

// Registers, uses and closes instances of keys that no worker has, until told to stop.
struct Registrar {
    std::string dir;  // holds kRegFiles files
    static constexpr int kRegFiles = 3;
    std::atomic<bool> stop{false};
    int rounds = 0;
    std::vector<std::string> problems;

    void Problem(const std::string& what) {
        if (problems.size() < 20) problems.push_back(what);
    }

    void Run() {
        const CarryString sDir = Str(dir), mask = Str("*.REG");
        while (!stop.load()) {
            const int32_t key = 7000 + rounds % 16;
            const bool twice = rounds % 5 == 0;  // two instances under one key now and then
            carrylib_InitFileLib(key, 100 + rounds);
            if (twice) carrylib_InitFileLib(key, 1);
            if (carrylib_SetCurrentDirectory(key, &sDir) != 1) Problem("SetCurrentDirectory");
            carrylib_SetCurrentMask(key, &mask);
            if (carrylib_GetFilesCount(key) != kRegFiles) Problem("GetFilesCount");
            if (!ErrorOf(key).empty()) Problem("a new instance has a message");
            carrylib_CloseFileLib(key);
            if (twice && carrylib_SetCurrentDirectory(key, &sDir) != 1)
                Problem("the second instance of a key is gone with the first");
            if (twice) carrylib_CloseFileLib(key);
            if (carrylib_SetCurrentDirectory(key, &sDir) != 0) Problem("a closed key still answers");
            carrylib_CloseFileLib(key + 100);  // a key that no instance has
            ++rounds;
        }
    }
};

std::string CurrentDirOf(int32_t key) {
    // The working directory shows through a missing file's failed date message.
    carrylib_SetFileAttr(key, MakeRec("no-such-file", 0, DosTime(2020, 1, 1, 0, 0, 0)));
    return ErrorOf(key);
}

}  // namespace

TEST(InstanceThreads, EightDrainsBesideRegistrationsDeliverEveryFileOnceAndWhole) {
    ScratchDir root;
    std::vector<Worker> workers(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        Worker& worker = workers[w];
        worker.index = w;
        worker.key = 100 + w;
        worker.mode = kModes[w % 4];
        char base[8];
        std::snprintf(base, sizeof base, "w%d", w);
        root.MakeSubdir(base);
        worker.in = root.MakeSubdir(std::string(base) + "\\in");
        worker.out = root.MakeSubdir(std::string(base) + "\\out");
        worker.second = root.MakeSubdir(std::string(base) + "\\arc");
        worker.stage = root.MakeSubdir(std::string(base) + "\\stage");
        for (int i = 0; i < kFilesPerWorker; ++i) {
            // One byte up to three copy blocks and a bit.
            const size_t size = 1 + (static_cast<size_t>(i) * 3331 + w * 977) % 200000;
            const FileState file{RandomBytes(size, w * 1000 + i),
                                 DosTime(2023, 1 + w, 1 + i % 28, 10, i % 60, 2 * (i % 30))};
            PutFile(worker.in + NameOf(w, i), file);
            worker.sent[NameOf(w, i)] = file;
        }
    }
    Registrar registrar;
    registrar.dir = root.MakeSubdir("reg");
    for (int i = 0; i < Registrar::kRegFiles; ++i) WriteFile(registrar.dir + "R" + std::to_string(i) + ".REG", "r");

    std::thread registering([&] { registrar.Run(); });
    std::vector<std::thread> draining;
    for (Worker& worker : workers) draining.emplace_back([&worker] { worker.Run(); });
    for (auto& t : draining) t.join();
    registrar.stop = true;
    registering.join();

    for (const Worker& worker : workers) {
        SCOPED_TRACE("worker " + std::to_string(worker.index));
        for (const auto& problem : worker.problems) ADD_FAILURE() << problem;
        EXPECT_EQ(worker.delivered, kFilesPerWorker);
        // Each file once, whole and dated, under its own name: nothing under DUBL\.
        EXPECT_EQ(Snapshot(worker.out), worker.sent);
        if (worker.mode.second) {
            EXPECT_EQ(Snapshot(worker.second), worker.sent);
        }
        EXPECT_EQ(Snapshot(worker.in), worker.mode.move ? Tree{} : worker.sent);
        EXPECT_TRUE(Snapshot(worker.stage).empty());
        EXPECT_EQ(carrylib_GetFilesCount(worker.key), 0) << "the worker's instance outlived its close";
    }
    for (const auto& problem : registrar.problems) ADD_FAILURE() << "registrar: " << problem;
    EXPECT_GT(registrar.rounds, 10) << "the registrar hardly ran beside the drains";
}

// A close from another thread while a transfer runs on the same instance: the close waits
// for the transfer to return, and a call that was waiting for the instance goes on to the
// next instance of the key instead. Neither holds up another key's instance meanwhile.
TEST(InstanceThreads, CloseWaitsForTheCallInHandAndSendsWaitingCallsOn) {
    ScratchDir root;
    const std::string in = root.MakeSubdir("in"), out = root.MakeSubdir("out");
    const std::string later = root.MakeSubdir("later");
    const std::vector<uint8_t> bytes = RandomBytes(2u << 20, 5);
    WriteFile(in + "BIG.DAT", bytes);
    const int32_t key = 300;
    carrylib_InitFileLib(key, 10);  // the instance that transfers and is closed
    carrylib_InitFileLib(key, 10);  // the one the key reaches afterwards

    struct During {
        std::thread caller, closer, other;
        std::atomic<bool> callerReturned{false}, closeReturned{false}, otherReturned{false};
        bool callerReturnedDuringCall = true, closeReturnedDuringCall = true;
        bool otherReturnedDuringCall = false;
        uint8_t otherResult = 0;
        uint8_t callerResult = 0;
        std::string laterDir;
        int32_t key = 0;
    } during;
    during.laterDir = later;
    during.key = key;
    // Inside the copy loop: another thread's call on the key, then a close of it; both
    // must still be waiting when the transfer goes on, while a third thread registers,
    // uses and closes an instance of another key.
    platform::BeforeCall(Call::Sleep, 2, [](void* context) {
        auto& d = *static_cast<During*>(context);
        d.caller = std::thread([&d] {
            const CarryString dir = Str(d.laterDir);
            d.callerResult = carrylib_SetCurrentDirectory(d.key, &dir);
            d.callerReturned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        d.closer = std::thread([&d] {
            carrylib_CloseFileLib(d.key);
            d.closeReturned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        d.other = std::thread([&d] {
            const CarryString dir = Str(d.laterDir);
            carrylib_InitFileLib(d.key + 1, 10);
            d.otherResult = carrylib_SetCurrentDirectory(d.key + 1, &dir);
            carrylib_CloseFileLib(d.key + 1);
            d.otherReturned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        d.callerReturnedDuringCall = d.callerReturned;
        d.closeReturnedDuringCall = d.closeReturned;
        d.otherReturnedDuringCall = d.otherReturned;
    }, &during);

    const CarryString sIn = Str(in), sOut = Str(out), none = Str("");
    const TFileInfoRec rec = MakeRec("BIG.DAT", static_cast<int32_t>(bytes.size()), DosTime(2024, 5, 6, 7, 8, 10));
    EXPECT_EQ(carrylib_CopyFileExt(key, &sIn, &sOut, &none, rec, &none, 1, 0, 0), 1);
    platform::ResetFaults();
    ASSERT_TRUE(during.caller.joinable() && during.closer.joinable() && during.other.joinable())
        << "the hook never ran";
    during.caller.join();
    during.closer.join();
    during.other.join();

    EXPECT_FALSE(during.closeReturnedDuringCall) << "the close did not wait for the transfer";
    EXPECT_FALSE(during.callerReturnedDuringCall) << "a second call ran inside the transfer";
    EXPECT_TRUE(during.otherReturnedDuringCall) << "another key's instance waited for the transfer";
    EXPECT_EQ(during.otherResult, 1);
    EXPECT_EQ(ReadAll(out + "BIG.DAT"), bytes);
    EXPECT_FALSE(Exists(in + "BIG.DAT"));
    // The waiting call reached the second instance, which the key now leads to.
    EXPECT_EQ(during.callerResult, 1);
    EXPECT_EQ(CurrentDirOf(key), std::string(msg::OpenFailed) + later + "no-such-file");
    carrylib_CloseFileLib(key);
    EXPECT_EQ(carrylib_SetCurrentDirectory(key, &sIn), 0);
}

// Every thread's system calls are counted, and an armed fault fires on exactly the calls
// it names, whichever thread makes them.
TEST(FaultSeamThreads, CountsAndFaultsHoldAcrossThreads) {
    constexpr int kThreads = 8, kCalls = 20000, kTotal = kThreads * kCalls;
    struct Case {
        const char* what;
        int nth;  // 0: nothing armed
        bool sticky;
        int failures;
    };
    const Case cases[] = {
        {"unarmed", 0, false, 0},
        {"one call", kTotal / 2, false, 1},
        {"sticky", kTotal - 1000, true, 1001},
        {"beyond every call", kTotal + 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ResetFaults();
        if (c.nth != 0) platform::FailCall(Call::GetACP, c.nth, 1234, c.sticky);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kCalls; ++i)
                    if (platform::AnsiCodePage() == 0) ++failures;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(platform::CallCount(Call::GetACP), kTotal);
        EXPECT_EQ(failures.load(), c.failures);
    }
    platform::ResetFaults();
}
