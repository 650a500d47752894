// The CRC-32 engines behind crc32.h (platform-internal). Each one updates the raw
// register: preset and final complement are the caller's.
#pragma once
#include <cstddef>
#include <cstdint>

namespace carry::platform::crc {

inline constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected

// Slicing-by-16; any length.
uint32_t SlicingUpdate(uint32_t reg, const uint8_t* data, size_t size);
// Carry-less multiplication folding; any length (short runs go to the tables). Call
// only when ClmulSupported().
uint32_t ClmulUpdate(uint32_t reg, const uint8_t* data, size_t size);
// True when the processor runs PCLMULQDQ and SSE4.1.
bool ClmulSupported();
// The same folding on 256-bit registers; call only when WideClmulSupported().
uint32_t WideClmulUpdate(uint32_t reg, const uint8_t* data, size_t size);
// True when the processor and the system run VPCLMULQDQ on AVX2 registers.
bool WideClmulSupported();

}  // namespace carry::platform::crc
