// Folding with 256-bit carry-less multiplication (VPCLMULQDQ on AVX2 registers): each
// instruction multiplies two 128-bit lanes, so four accumulators cover 128 bytes a
// step, twice the reach of the 128-bit engine. The eight lanes are then folded into
// one 128-bit value, which the tables reduce together with the last bytes.
#include <immintrin.h>

#include "platform/crc32_engines.h"
#include "platform/crc32_fold.h"

namespace carry::platform::crc {
namespace {

constexpr FoldConstants kFold1024 = Fold(1024);
constexpr FoldConstants kFold256 = Fold(256);
constexpr FoldConstants kFold128 = Fold(128);

constexpr size_t kMinWideSize = 256;

#define CARRY_WIDE __attribute__((target("vpclmulqdq,pclmul,avx2")))

CARRY_WIDE inline __m256i Constants256(const FoldConstants& k) {
    const auto lo = static_cast<long long>(k.low);
    const auto hi = static_cast<long long>(k.high);
    return _mm256_set_epi64x(hi, lo, hi, lo);
}

CARRY_WIDE inline __m256i FoldInto(__m256i acc, __m256i k, __m256i next) {
    const __m256i lo = _mm256_clmulepi64_epi128(acc, k, 0x00);
    const __m256i hi = _mm256_clmulepi64_epi128(acc, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

CARRY_WIDE inline __m128i FoldInto(__m128i acc, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

CARRY_WIDE inline __m256i Load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

CARRY_WIDE uint32_t WideClmulUpdate(uint32_t reg, const uint8_t* p, size_t n) {
    if (n < kMinWideSize) return ClmulUpdate(reg, p, n);

    // The register enters as an addition to the first four bytes.
    __m256i x0 = _mm256_xor_si256(Load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(
                                                  static_cast<int>(reg))));
    __m256i x1 = Load256(p + 32);
    __m256i x2 = Load256(p + 64);
    __m256i x3 = Load256(p + 96);
    p += 128;
    n -= 128;

    const __m256i k1024 = Constants256(kFold1024);
    while (n >= 128) {
        x0 = FoldInto(x0, k1024, Load256(p));
        x1 = FoldInto(x1, k1024, Load256(p + 32));
        x2 = FoldInto(x2, k1024, Load256(p + 64));
        x3 = FoldInto(x3, k1024, Load256(p + 96));
        p += 128;
        n -= 128;
    }

    // Four 32-byte accumulators into one, then its two lanes into one.
    const __m256i k256 = Constants256(kFold256);
    x1 = FoldInto(x0, k256, x1);
    x2 = FoldInto(x1, k256, x2);
    x3 = FoldInto(x2, k256, x3);
    const __m128i k128 = _mm256_castsi256_si128(Constants256(kFold128));
    __m128i x = FoldInto(_mm256_castsi256_si128(x3), k128, _mm256_extracti128_si256(x3, 1));
    while (n >= 16) {
        x = FoldInto(x, k128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        n -= 16;
    }

    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return SlicingUpdate(SlicingUpdate(0, rest, sizeof rest), p, n);
}

bool WideClmulSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return ClmulSupported() && __builtin_cpu_supports("avx2") &&
               __builtin_cpu_supports("vpclmulqdq");
    }();
    return supported;
}

}  // namespace carry::platform::crc
