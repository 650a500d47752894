// Constants of CRC-32 folding by carry-less multiplication (platform-internal).
//
// Bit order: a 16-byte block loaded little-endian holds the first data bit in bit 0,
// the highest power of x. A 64-bit half of it is the reflection of a polynomial of
// degree < 64, and the product of two reflected 64-bit values is the reflection of
// their product shifted by one place, so each constant is the reflection of
// x^(power - 1) mod P, which absorbs the shift. Folding a 128-bit accumulator forward
// by D bits multiplies its low half (the higher powers) by x^(D+64) and its high half
// by x^D.
#pragma once
#include <cstdint>

namespace carry::platform::crc {

inline constexpr uint32_t kNormalPolynomial = 0x04C11DB7u;  // x^31 in bit 31

// x^power mod P, bit k holding the coefficient of x^k.
constexpr uint32_t XPowMod(unsigned power) {
    uint32_t r = 1;
    for (unsigned i = 0; i < power; ++i) {
        const bool carry = (r & 0x80000000u) != 0;
        r <<= 1;
        if (carry) r ^= kNormalPolynomial;
    }
    return r;
}

// Bit k of a polynomial of degree < 32 moved to bit 63 - k.
constexpr uint64_t Reflect64(uint32_t poly) {
    uint64_t r = 0;
    for (unsigned k = 0; k < 32; ++k)
        if (poly & (1u << k)) r |= uint64_t{1} << (63 - k);
    return r;
}

struct FoldConstants {
    uint64_t low;   // multiplies the low half: x^(D+64)
    uint64_t high;  // multiplies the high half: x^D
};

// The constants that fold an accumulator forward by `distance` bits.
constexpr FoldConstants Fold(unsigned distance) {
    return {Reflect64(XPowMod(distance + 63)), Reflect64(XPowMod(distance - 1))};
}

}  // namespace carry::platform::crc
