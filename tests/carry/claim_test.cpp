// Claims between hosts of one incoming directory: one holder at a time, a live claim kept
// past the takeback bound, a dead host's claim (and a dead taker's lock) taken back by one
// host only. Each book stands for a host; the hosts of the multi-machine test
// (tests/carry/hosts_test.sh) run the same code in Wine prefixes of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "carry/route/claim.h"
#include "platform/faults.h"
#include "platform/host/host_files.h"
#include "support/scratch.h"

using namespace carry::test;
using carryhost::Claim;
using carryhost::ClaimBook;
using carryhost::ClaimPolicy;
using carry::platform::Call;

namespace {

constexpr uint32_t kBoundMs = 400;
const ClaimPolicy kShortBound{true, kBoundMs};

std::string ClaimsOf(const ScratchDir& dir) { return dir / ".carry-claims\\"; }

// The claims and locks in the folder, without the hosts' presence files.
std::vector<std::string> ClaimFiles(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const std::string& name : FileNames(ClaimsOf(dir)))
        if (name.size() < 5 || name.substr(name.size() - 5) != ".host") names.push_back(name);
    return names;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A claim that a host left when it died: its line, written once, never again.
void LeaveDeadClaim(const ScratchDir& dir, const std::string& name) {
    carry::host::MakeDirectories(ClaimsOf(dir));
    WriteFile(ClaimsOf(dir) + name,
              "carry claim: host=GONE pid=36 start=00000000deadbeef claim=1\r\n");
}

}  // namespace

TEST(Claims, OneHostAtATimeAndNothingLeftOnceGivenUp) {
    ScratchDir dir;
    ClaimBook a(dir.path(), kShortBound), b(dir.path(), kShortBound);
    std::string why;
    ASSERT_TRUE(a.Ready(why)) << why;
    {
        Claim first = a.Take("F1.DAT");
        ASSERT_TRUE(first.held());
        // The claim names its host: the machine, the process and this start.
        std::string line;
        ASSERT_TRUE(carry::host::ReadWholeFile(ClaimsOf(dir) + "F1.DAT", line));
        EXPECT_EQ(line.rfind("carry claim: host=", 0), 0u) << line;
        EXPECT_NE(line.find(" pid="), std::string::npos) << line;
        EXPECT_NE(line.find(" start="), std::string::npos) << line;
        EXPECT_EQ(b.Take("F1.DAT").state(), Claim::State::Elsewhere);
        EXPECT_TRUE(b.Take("F2.DAT").held());  // another file is free
        EXPECT_EQ(b.PassedOver(), 1u);
    }
    // Given up: the next host takes it, and no claim stays behind.
    EXPECT_TRUE(b.Take("F1.DAT").held());
    EXPECT_TRUE(ClaimFiles(dir).empty());
    // Each host made ready keeps a presence file there: a host made ready again, or
    // claiming a second after its last look, sees the other.
    ASSERT_TRUE(b.Ready(why)) << why;
    EXPECT_TRUE(b.OthersSeen());
    EXPECT_FALSE(a.OthersSeen());
    SleepMs(1100);
    EXPECT_TRUE(a.Take("F3.DAT").held());
    EXPECT_TRUE(a.OthersSeen());
}

TEST(Claims, AHostAloneSeesNoOther) {
    ScratchDir dir;
    ClaimBook alone(dir.path(), kShortBound);
    std::string why;
    ASSERT_TRUE(alone.Ready(why)) << why;
    EXPECT_TRUE(alone.Take("F1.DAT").held());
    EXPECT_TRUE(alone.Ready(why));
    EXPECT_FALSE(alone.OthersSeen());
}

TEST(Claims, LiveClaimIsRefreshedAndNeverTakenOver) {
    ScratchDir dir;
    ClaimBook owner(dir.path(), kShortBound), other(dir.path(), kShortBound);
    std::string why;
    ASSERT_TRUE(owner.Ready(why)) << why;
    Claim held = owner.Take("LONG.DAT");
    ASSERT_TRUE(held.held());
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(carry::host::FileLastWrite(ClaimsOf(dir) + "LONG.DAT", first));
    // Five bounds of a transfer in hand: the owner writes its claim again all along.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 * kBoundMs);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(other.Take("LONG.DAT").state(), Claim::State::Elsewhere);
        SleepMs(50);
    }
    ASSERT_TRUE(carry::host::FileLastWrite(ClaimsOf(dir) + "LONG.DAT", last));
    EXPECT_GT(last, first);
    EXPECT_EQ(other.TakenBack(), 0u);
}

TEST(Claims, DeadHostsClaimIsTakenBackOnceTheBoundHasPassedByOneHostOnly) {
    ScratchDir dir;
    LeaveDeadClaim(dir, "ORPHAN.DAT");
    ClaimBook early(dir.path(), kShortBound);
    EXPECT_EQ(early.Take("ORPHAN.DAT").state(), Claim::State::Elsewhere);  // not yet stale
    SleepMs(2 * kBoundMs);

    // Four hosts at once: one takes it back and holds it, the others pass it over.
    constexpr int kHosts = 4;
    std::vector<std::unique_ptr<ClaimBook>> hosts;
    for (int i = 0; i < kHosts; ++i) hosts.push_back(std::make_unique<ClaimBook>(dir.path(), kShortBound));
    std::vector<Claim> claims(kHosts);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kHosts; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < kHosts) std::this_thread::yield();
            claims[i] = hosts[i]->Take("ORPHAN.DAT");
        });
    for (std::thread& t : threads) t.join();
    int held = 0;
    for (const Claim& c : claims) held += c.held() ? 1 : 0;
    EXPECT_EQ(held, 1);
    // What stands now is the new holder's claim, and no lock of the takeback.
    EXPECT_EQ(ClaimFiles(dir), std::vector<std::string>{"ORPHAN.DAT"});
    std::string line;
    ASSERT_TRUE(carry::host::ReadWholeFile(ClaimsOf(dir) + "ORPHAN.DAT", line));
    EXPECT_EQ(line.find("host=GONE"), std::string::npos) << line;
}

TEST(Claims, LockLeftByATakerThatDiedIsTakenBackInTurn) {
    ScratchDir dir;
    LeaveDeadClaim(dir, "STUCK.DAT");
    SleepMs(2 * kBoundMs);
    {
        // A taker that dies with its lock taken: neither the claim nor the lock is deleted.
        ClaimBook dying(dir.path(), kShortBound);
        carry::platform::FailCall(Call::DeleteFileA, 1, 5, /*sticky=*/true);
        EXPECT_FALSE(dying.Take("STUCK.DAT").held());
        carry::platform::ResetFaults();
    }
    ASSERT_EQ(ClaimFiles(dir).size(), 2u);  // the claim and the dead taker's lock
    ClaimBook next(dir.path(), kShortBound);
    EXPECT_EQ(next.Take("STUCK.DAT").state(), Claim::State::Elsewhere);  // the lock is fresh
    SleepMs(2 * kBoundMs);
    {
        Claim taken = next.Take("STUCK.DAT");
        EXPECT_TRUE(taken.held());
        EXPECT_EQ(ClaimFiles(dir), std::vector<std::string>{"STUCK.DAT"});
    }
    EXPECT_TRUE(ClaimFiles(dir).empty());
}

TEST(Claims, OffWritesNothingAndAnUnusableFolderIsNamed) {
    ScratchDir dir;
    ClaimBook off(dir.path(), ClaimPolicy{false, kBoundMs});
    std::string why;
    EXPECT_TRUE(off.Ready(why));
    EXPECT_TRUE(off.Take("F.DAT").held());
    EXPECT_FALSE(Exists(dir / ".carry-claims"));

    WriteFile(dir / ".carry-claims", "a file in the way");
    ClaimBook blocked(dir.path(), kShortBound);
    EXPECT_FALSE(blocked.Ready(why));
    EXPECT_NE(why.find(".carry-claims"), std::string::npos) << why;
    // Until the folder can be made, files go unclaimed, as a host alone may take them.
    EXPECT_FALSE(blocked.enabled());
    EXPECT_TRUE(blocked.Take("F.DAT").held());
    carry::host::RemoveFile(dir / ".carry-claims");
    EXPECT_TRUE(blocked.Ready(why)) << why;
    EXPECT_TRUE(blocked.enabled());
}
