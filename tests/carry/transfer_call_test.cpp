// The transfer call and the records that carry's drains share, made in this process
// through carrylib.dll (which lies beside the test program).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "carry/route/fresh_records.h"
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
    carry::platform::ResetFaults();  // counts from here, whatever ran before in this process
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

// The size a listing just gave stands for the file when the record agrees with it, so no
// search of the directory is made for the record's upper-cased name; one that does not
// agree is asked of the system.
TEST(TransferCall, AListedSizeThatAgreesWithTheRecordIsTaken) {
    const uint64_t kFourGiB = 1ull << 32;
    const struct {
        const char* what;
        std::optional<uint64_t> listed;
        int queries;
        uint64_t size;
    } cases[] = {
        {"no listing", std::nullopt, 1, 70000},
        {"the listed size", 70000, 0, 70000},
        {"a size of 4 GiB and more, of which the record holds the low 32 bits",
         kFourGiB + 70000, 0, kFourGiB + 70000},
        {"a listing the file has changed since", 70001, 1, 70000},
    };
    for (const auto& c : cases) {
        ScratchDir scratch;
        const std::string in = scratch.MakeSubdir("in"), out = scratch.MakeSubdir("out");
        WriteFile(in + "a.dat", RandomBytes(70000, 8));
        carryhost::DrainSettings settings;
        settings.incoming = in;
        settings.dest = out;
        const TFileInfoRec rec = MakeRec("A.DAT", 70000, DateOf(in + "a.dat"));
        ASSERT_EQ(InitFileLib(kKey, 10), 1);
        carry::platform::BeforeCall(Call::GetFileAttributesExA, 1, [](void*) {}, nullptr);
        const carryhost::Transfer transfer =
            carryhost::TransferThroughLibrary(kKey, settings, rec, {}, c.listed);
        const int queries = carry::platform::CallCount(Call::GetFileAttributesExA);
        carry::platform::ResetFaults();
        CloseFileLib(kKey);
        EXPECT_TRUE(transfer.delivered) << c.what;
        EXPECT_EQ(transfer.size, c.size) << c.what;
        EXPECT_EQ(queries, c.queries) << c.what;
    }
}

// Each name once per drain, and once more for names passed over that are let go: the
// watch hands a file it passed over for settling out again once a new listing may have
// found it settled.
TEST(FreshRecords, NamesComeOnceAndThosePassedOverOnceMoreWhenLetGo) {
    ScratchDir scratch;
    const std::string in = scratch.MakeSubdir("in");
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"}) WriteFile(in + name, name);
    ASSERT_EQ(InitFileLib(kKey, 2), 1);
    const CarryString dir = Str(in), mask = Str("*");
    ASSERT_EQ(SetCurrentDirectory(kKey, &dir), 1);
    SetCurrentMask(kKey, &mask);
    RescanSearchDirectory(kKey);
    carryhost::FreshRecords records(kKey);
    TFileInfoRec rec{};
    std::string name;
    std::vector<std::string> order;
    // Nothing is transferred: every scan of a batch of two (three records) starts from the
    // first name again, and D.DAT is never reached.
    while (records.Next(rec, name)) {
        order.push_back(name);
        if (order.size() == 3) records.HandOutAgain({"A.DAT", "B.DAT"});
    }
    CloseFileLib(kKey);
    EXPECT_TRUE(records.Cycled());
    EXPECT_EQ(order, (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT", "A.DAT", "B.DAT"}));
    EXPECT_EQ(records.Seen(), (std::set<std::string>{"A.DAT", "B.DAT", "C.DAT"}));
}
