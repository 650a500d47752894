// Several host processes draining one incoming directory into one destination, each
// moving with duplicates kept: every file must arrive exactly once, and none may stay in
// the incoming directory.
#include <gtest/gtest.h>

#include <memory>

#include "platform/process.h"
#include "support/drain_host.h"
#include "support/scratch.h"
#include "support/tree.h"

using namespace carry;
using namespace carry::test;

namespace {

constexpr int kHosts = 4;
constexpr int kFiles = 400;

// The zero-padded number gives each file a name of its own, so the name can serve as the key in
// the map of sent files: 7 becomes F0007.DAT, nine characters that fit the buffer.
std::string NameOf(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", i);
    return name;
}

}  // namespace

TEST(CompetingHosts, EveryFileIsDeliveredOnceAndNoSourceStays) {
    for (const bool ext2 : {false, true}) {
        SCOPED_TRACE(ext2 ? "CopyFileExt2" : "CopyFileExt");
        ScratchDir root;
        const std::string in = root.MakeSubdir("in"), out = root.MakeSubdir("out");
        Tree sent;
        for (int i = 0; i < kFiles; ++i) {
            // Sizes run from 3000 to 3399 and the content is seeded by i, so a file delivered
            // under another's name shows up as wrong. Seconds are even because a DOS time counts
            // in steps of two: i = 29 gives day 2, second 58.
            const FileState file{RandomBytes(3000 + i, i), DosTime(2023, 4, 1 + i % 28, 12, 0, 2 * (i % 30))};
            PutFile(in + NameOf(i), file);
            sent[NameOf(i)] = file;
        }
        std::vector<std::string> args = {in, out, "--dubl"};
        if (ext2) args.push_back("--ext2");
        std::vector<std::unique_ptr<platform::ChildProcess>> hosts;
        for (int h = 0; h < kHosts; ++h) {
            hosts.push_back(std::make_unique<platform::ChildProcess>());
            ASSERT_TRUE(StartDrainHost(*hosts.back(), args));
        }
        // All hosts were started before the first wait, so they compete for the same files however
        // the waits are ordered.
        for (auto& host : hosts) {
            ASSERT_TRUE(host->Wait(50000)) << "a host did not finish";
            EXPECT_EQ(host->ExitCode(), 0u);
        }

        const Tree received = Snapshot(out);
        int duplicates = 0, wrong = 0;
        // With duplicates kept, a second delivery goes beside the first under another path, which
        // the lookup in sent cannot find.
        for (const auto& [path, state] : received) {
            const auto original = sent.find(path);
            if (original == sent.end())
                ++duplicates;
            else if (!(original->second == state))
                ++wrong;
        }
        int missing = 0;
        // Looked up name by name, since an extra file could hide a lost one in a plain count.
        for (const auto& [name, state] : sent) missing += received.count(name) == 0;
        EXPECT_EQ(duplicates, 0) << "files delivered a second time (under DUBL)";
        EXPECT_EQ(wrong, 0) << "files delivered with other bytes or another date";
        EXPECT_EQ(missing, 0) << "files not delivered";
        EXPECT_EQ(FileNames(in).size(), 0u) << "sources left in the incoming directory";
    }
}
