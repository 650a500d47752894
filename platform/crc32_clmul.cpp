// Folding with 128-bit carry-less multiplication (PCLMULQDQ). Four accumulators run
// over the data 64 bytes apart; what is left is one 128-bit value congruent to the
// data consumed, which the tables reduce together with the last bytes.
#include <immintrin.h>

#include "platform/crc32_engines.h"
#include "platform/crc32_fold.h"

namespace carry::platform::crc {
namespace {

constexpr FoldConstants kFold512 = Fold(512);
constexpr FoldConstants kFold128 = Fold(128);

// Below this the set-up and the final reduction cost more than the tables.
constexpr size_t kMinClmulSize = 128;

#define CARRY_CLMUL __attribute__((target("pclmul,sse4.1")))

CARRY_CLMUL inline __m128i Constants(const FoldConstants& k) {
    return _mm_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low));
}

CARRY_CLMUL inline __m128i FoldInto(__m128i acc, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

CARRY_CLMUL inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

CARRY_CLMUL uint32_t ClmulUpdate(uint32_t reg, const uint8_t* p, size_t n) {
    if (n < kMinClmulSize) return SlicingUpdate(reg, p, n);

    // The register enters as an addition to the first four bytes.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    n -= 64;

    const __m128i k512 = Constants(kFold512);
    while (n >= 64) {
        x0 = FoldInto(x0, k512, Load(p));
        x1 = FoldInto(x1, k512, Load(p + 16));
        x2 = FoldInto(x2, k512, Load(p + 32));
        x3 = FoldInto(x3, k512, Load(p + 48));
        p += 64;
        n -= 64;
    }

    const __m128i k128 = Constants(kFold128);
    x1 = FoldInto(x0, k128, x1);
    x2 = FoldInto(x1, k128, x2);
    x3 = FoldInto(x2, k128, x3);
    while (n >= 16) {
        x3 = FoldInto(x3, k128, Load(p));
        p += 16;
        n -= 16;
    }

    // The CRC of x3 from a zero register, continued over the last bytes, is the answer.
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x3);
    return SlicingUpdate(SlicingUpdate(0, rest, sizeof rest), p, n);
}

bool ClmulSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return supported;
}

}  // namespace carry::platform::crc
