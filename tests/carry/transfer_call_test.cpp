// The transfer call that carry's drains share, made in this process through carrylib.dll
// (which lies beside the test program).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carry/route/transfer_call.h"
#include "platform/faults.h"
#include "support/scratch.h"

using namespace carry::test;
using carry::platform::Call;

namespace {

constexpr int32_t kKey = 0x43415400;

// What the host layer's size query found when it was made.
struct SizeQuery {
    std::string source;
    bool sourceThere = false;
};

void AtSizeQuery(void* context) {
    SizeQuery& query = *static_cast<SizeQuery*>(context);
    query.sourceThere = Exists(query.source);
}

}  // namespace

// A record holds the low 32 bits of a size, so carry asks the system for the real size of
// a file of 4 GiB or more; it can ask only while the file is there, and a move takes it
// away. A small file has the same size either way: the test sees when the question is asked.
TEST(TransferCall, AMovedFileIsMeasuredBeforeItGoes) {
    ScratchDir scratch;
    const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
    const std::vector<uint8_t> bytes = RandomBytes(70000, 7);
    WriteFile(in + "a.dat", bytes);
    carryhost::DrainSettings settings;
    settings.incoming = in;
    settings.dest = out;
    settings.move = true;
    const TFileInfoRec rec = MakeRec("A.DAT", 70000, DateOf(in + "a.dat"));

    ASSERT_EQ(InitFileLib(kKey, 10), 1);
    SizeQuery query{in + "A.DAT"};
    carry::platform::BeforeCall(Call::GetFileAttributesExA, 1, &AtSizeQuery, &query);
    const carryhost::Transfer transfer = carryhost::TransferThroughLibrary(kKey, settings, rec);
    const int queries = carry::platform::CallCount(Call::GetFileAttributesExA);
    carry::platform::ResetFaults();
    CloseFileLib(kKey);

    EXPECT_TRUE(transfer.delivered);
    EXPECT_EQ(transfer.size, 70000u);
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(query.sourceThere) << "the size was asked once the moved file had gone";
    EXPECT_EQ(ReadAll(out + "A.DAT"), bytes);
    EXPECT_FALSE(Exists(in + "a.dat"));
}
