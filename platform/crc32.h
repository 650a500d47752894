// CRC-32 of ISO-HDLC (IEEE 802.3, reflected polynomial 0xEDB88320) of buffers and files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace carry::platform {

// The usual CRC-32 of `size` bytes, continuing from `crc`, the usual CRC of the bytes
// before them (0 to start). Crc32("123456789") is 0xCBF43926; an empty run answers `crc`.
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

// The engines behind Crc32, for tests that pin each one. Crc32 takes the fastest one
// that the processor offers.
enum class CrcEngine : uint8_t {
    Slicing,    // slicing-by-16 tables; runs everywhere
    Clmul,      // carry-less multiplication folding (PCLMULQDQ and SSE4.1)
    WideClmul,  // the same on 256-bit registers (VPCLMULQDQ and AVX2)
};
bool CrcEngineAvailable(CrcEngine engine);
// Crc32 through the chosen engine; the engine must be available.
uint32_t Crc32With(CrcEngine engine, const void* data, size_t size, uint32_t crc = 0);

struct FileCrcResult {
    bool ok = false;     // false: the file could not be opened, read or buffered
    uint32_t crc = 0;    // the usual CRC-32 of the whole content (0 for an empty file)
    uint32_t error = 0;  // the system's error code when !ok
};

// The usual CRC-32 of the whole file at `path`, read once from start to end. The file
// is opened for reading only and others may go on reading and writing it meanwhile.
// The register form (preset all ones, no final complement) is the complement, ~crc;
// callers that compare two files need only equality, so either form serves.
FileCrcResult FileCrc32(const std::string& path);
class File;
// The same for a file already open for reading: read from its start, and left at its
// start again.
FileCrcResult FileCrc32(File& file);

}  // namespace carry::platform
