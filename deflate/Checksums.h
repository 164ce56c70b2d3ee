// The running checksum of a Deflate run: the zip CRC-32 (register started at
// all ones, complemented at the end) or the Adler-32 of zlib streams (started
// at 1, reported as is). Both the decoder and the encoder keep one.
#pragma once

#include <cstdint>

// Advances a running Adler-32 over Count bytes (sums modulo 65521).
uint32_t Adler32Update(uint32_t Adler, const void* Buffer, int32_t Count);

class TAbDfChecksum {
public:
    explicit TAbDfChecksum(bool UseCrc32) : FUseCrc32(UseCrc32), FValue(UseCrc32 ? 0xFFFFFFFFu : 1u) {}

    void Update(const void* Buffer, int32_t Count);
    // The checksum of every byte seen so far.
    uint32_t Value() const { return FUseCrc32 ? ~FValue : FValue; }

private:
    bool FUseCrc32;
    uint32_t FValue;
};
