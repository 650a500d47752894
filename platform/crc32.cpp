/*
 * Computes CRC-32 of buffers and files. Crc32 uses the fastest engine the processor offers, and
 * FileCrc32 feeds it a file block by block, each call continuing from the previous result. The
 * engines work on the raw register, so Crc32With complements on the way in and out, which lets
 * calls chain.
 */
#include "platform/crc32.h"

#include "platform/crc32_engines.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/syscalls.h"

namespace carry::platform {
namespace {

// Big reads keep the per-call cost of the system small against the CRC's.
constexpr uint32_t kFileBlock = 1u << 20;

CrcEngine FastestEngine() {
    // Picked once, on the first call, trying the widest engine first; later calls reuse the
    // choice.
    static const CrcEngine fastest = crc::WideClmulSupported() ? CrcEngine::WideClmul
                                     : crc::ClmulSupported()   ? CrcEngine::Clmul
                                                               : CrcEngine::Slicing;
    return fastest;
}

}  // namespace

bool CrcEngineAvailable(CrcEngine engine) {
    switch (engine) {
        case CrcEngine::Slicing: return true;
        case CrcEngine::Clmul: return crc::ClmulSupported();
        case CrcEngine::WideClmul: return crc::WideClmulSupported();
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

uint32_t Crc32With(CrcEngine engine, const void* data, size_t size, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The usual CRC is the complement of the register, preset to all ones.
    const uint32_t reg = ~crc;
    switch (engine) {
        case CrcEngine::WideClmul: return ~crc::WideClmulUpdate(reg, p, size);
        case CrcEngine::Clmul: return ~crc::ClmulUpdate(reg, p, size);
        case CrcEngine::Slicing: break;
    }
    return ~crc::SlicingUpdate(reg, p, size);
}

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
    return Crc32With(FastestEngine(), data, size, crc);
}

FileCrcResult FileCrc32(const std::string& path) {
    File file = File::Open(path, Access::Read, ShareRead | ShareWrite, Disposition::OpenExisting);
    if (!file.IsOpen()) {
        FileCrcResult result;
        result.error = file.Error();
        return result;
    }
    return FileCrc32(file);
}

FileCrcResult FileCrc32(File& file) {
    FileCrcResult result;
    Buffer buffer = Buffer::Allocate(kFileBlock);
    if (!buffer) {
        result.error = ERROR_NOT_ENOUGH_MEMORY;
        return result;
    }
    // The caller may have moved the file position; without this the CRC would miss the bytes
    // before it.
    if (!file.Rewind()) {
        result.error = file.Error();
        return result;
    }
    uint32_t crc = 0;
    for (;;) {
        uint32_t got = 0;
        if (!file.Read(buffer.data(), kFileBlock, got)) {
            result.error = file.Error();
            return result;
        }
        // A successful read of zero bytes is the end; an empty file gets here at once with crc 0.
        if (got == 0) break;
        // Only the bytes actually read count, so a short last block needs no special case.
        crc = Crc32(buffer.data(), got, crc);
    }
    if (!file.Rewind()) {
        result.error = file.Error();
        return result;
    }
    // Set after the second rewind, so ok also promises that the file is back at its start.
    result.ok = true;
    result.crc = crc;
    return result;
}

}  // namespace carry::platform
