// CRC-32 of buffers through every engine, and of whole files.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/crc32.h"
#include "platform/faults.h"
#include "support/scratch.h"

using namespace carry::platform;
using namespace carry::test;

namespace {

// One bit at a time, straight from the definition.
uint32_t BitwiseCrc(const uint8_t* p, size_t n) {
    // The register starts as all ones and is inverted on return, so a run of zero bytes gives
    // ~0xFFFFFFFF = 0, the value the empty-input checks expect.
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        reg ^= p[i];
        // Bits leave from the low end, and the polynomial is folded in only when the bit shifted
        // out was 1. A register of 2 becomes 1, while 3 becomes 1 ^ 0xEDB88320 = 0xEDB88321.
        for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ ((reg & 1u) ? 0xEDB88320u : 0u);
    }
    return ~reg;
}

// The array also holds a terminating zero, so callers pass the length 9 and not sizeof, which is
// 10.
const char kVector[] = "123456789";

class CrcEngines : public ::testing::TestWithParam<CrcEngine> {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so an engine is never called on
        // a processor that cannot execute it.
        if (!CrcEngineAvailable(GetParam()))
            GTEST_SKIP() << "this processor lacks the instructions of this engine";
    }
};

}  // namespace

TEST(Crc32, StandardVectorAndEmptyRun) {
    EXPECT_EQ(Crc32(kVector, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(kVector, 0), 0u);
    // The third argument is a finished CRC to continue from, not the raw register, so adding no
    // bytes must hand it back unchanged.
    EXPECT_EQ(Crc32(kVector, 0, 0x1234u), 0x1234u);
}

TEST_P(CrcEngines, StandardVector) {
    EXPECT_EQ(Crc32With(GetParam(), kVector, 9), 0xCBF43926u);
}

TEST_P(CrcEngines, AgreesWithBitwiseReferenceOnAnyLengthAndAlignment) {
    // The longest read is 16385 bytes from offset 13, ending at 16398, so 20000 bytes cover every
    // combination below.
    const std::vector<uint8_t> data = RandomBytes(20000, 11);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 520; ++n) lengths.push_back(n);  // every fold step of both widths
    // Each base gives the lengths just below, at and just above a power of two, such as 511, 512
    // and 513.
    for (size_t base : {511u, 1023u, 4095u, 8191u, 16383u})
        for (size_t d = 0; d < 3; ++d) lengths.push_back(base + d);
    // The constant seed gives the same lengths on every run, so a failure can be repeated.
    std::mt19937 gen(5);
    for (int i = 0; i < 200; ++i) lengths.push_back(gen() % 8000);
    for (size_t n : lengths) {
        for (size_t offset : {0u, 1u, 3u, 7u, 13u}) {
            const uint8_t* p = data.data() + offset;
            ASSERT_EQ(Crc32With(GetParam(), p, n), BitwiseCrc(p, n))
                << "length " << n << " offset " << offset;
        }
    }
}

TEST_P(CrcEngines, ContinuesAcrossPieces) {
    const std::vector<uint8_t> data = RandomBytes(5000, 3);
    const uint32_t whole = BitwiseCrc(data.data(), data.size());
    // Splits 0 and 5000 leave one piece empty: the first continues from the CRC of nothing, the
    // last must return head untouched. The values around 128 and 256 make the pieces end on or
    // beside those sizes.
    for (size_t split : {0u, 1u, 64u, 127u, 128u, 129u, 255u, 256u, 2500u, 4999u, 5000u}) {
        const uint32_t head = Crc32With(GetParam(), data.data(), split);
        EXPECT_EQ(Crc32With(GetParam(), data.data() + split, data.size() - split, head), whole)
            << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, CrcEngines,
                         ::testing::Values(CrcEngine::Slicing, CrcEngine::Clmul,
                                           CrcEngine::WideClmul),
                         [](const auto& info) {
                             // These names become part of the test names and must be unique within
                             // the suite. An engine added to the list needs its own case, since
                             // the default would repeat "Slicing".
                             switch (info.param) {
                                 case CrcEngine::Clmul: return "Clmul";
                                 case CrcEngine::WideClmul: return "WideClmul";
                                 default: return "Slicing";
                             }
                         });

class FileCrc : public ::testing::Test {
protected:
    // Faults are cleared on both sides of a test, so one armed in a body cannot reach the next
    // test even when an ASSERT leaves early.
    void SetUp() override { ResetFaults(); }
    void TearDown() override { ResetFaults(); }
    ScratchDir dir;
};

TEST_F(FileCrc, EqualsTheBufferCrcAcrossBlockBoundaries) {
    // Three full read blocks and a short one.
    const std::vector<uint8_t> data = RandomBytes(3 * 1024 * 1024 + 17, 9);
    WriteFile(dir / "big.bin", data);
    const FileCrcResult r = FileCrc32(dir / "big.bin");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.crc, BitwiseCrc(data.data(), data.size()));

    WriteFile(dir / "empty.bin", std::vector<uint8_t>{});
    const FileCrcResult e = FileCrc32(dir / "empty.bin");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.crc, 0u);
    EXPECT_EQ(~e.crc, 0xFFFFFFFFu);  // the register form of an empty file
}

TEST_F(FileCrc, ReadsAFileThatAnotherProcessHoldsOpenForWriting) {
    const std::vector<uint8_t> data = RandomBytes(70000, 4);
    WriteFile(dir / "held.bin", data);
    FileHolder holder(dir / "held.bin", "rw", "rw");
    // Without this check the test could pass on a file that nobody holds, proving nothing about
    // sharing.
    ASSERT_TRUE(holder.holding());
    const FileCrcResult r = FileCrc32(dir / "held.bin");
    ASSERT_TRUE(r.ok) << "error " << r.error;
    EXPECT_EQ(r.crc, BitwiseCrc(data.data(), data.size()));
}

TEST_F(FileCrc, ReportsFailureAsAValue) {
    FileCrcResult r = FileCrc32(dir / "missing.bin");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 2u);  // ERROR_FILE_NOT_FOUND

    EXPECT_FALSE(FileCrc32(dir.path()).ok);  // a directory is no file

    // A file held with no sharing at all cannot be opened.
    WriteFile(dir / "locked.bin", "abc");
    {
        FileHolder holder(dir / "locked.bin", "r", "");
        ASSERT_TRUE(holder.holding());
        r = FileCrc32(dir / "locked.bin");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, 32u);  // ERROR_SHARING_VIOLATION
    }

    WriteFile(dir / "data.bin", RandomBytes(3 * 1024 * 1024, 1));
    // The first block has already been read by then, so this checks that a partial CRC is not
    // reported as success.
    FailCall(Call::ReadFile, 2, 23);  // ERROR_CRC, on the second block
    r = FileCrc32(dir / "data.bin");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 23u);

    // The read fault is cleared first so that it cannot account for the failure expected from the
    // allocation.
    ResetFaults();
    FailCall(Call::HeapAlloc, 1, 8);
    EXPECT_FALSE(FileCrc32(dir / "data.bin").ok);
}
