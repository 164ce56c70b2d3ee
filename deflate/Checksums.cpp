// Adler-32 with the modulo taken after every run of at most 4096 bytes, which
// keeps both sums far below 2^32; CRC-32 comes from the archive layer.
#include "deflate/Checksums.h"

#include "archive/Crc32.h"

#include <algorithm>

uint32_t Adler32Update(uint32_t Adler, const void* Buffer, int32_t Count) {
    constexpr uint32_t Base = 65521;
    constexpr int32_t Run = 4096;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Buffer);
    uint32_t A = Adler & 0xFFFF;
    uint32_t B = Adler >> 16;
    while (Count > 0) {
        const int32_t N = std::min(Count, Run);
        for (int32_t I = 0; I < N; ++I) {
            A += Bytes[I];
            B += A;
        }
        A %= Base;
        B %= Base;
        Bytes += N;
        Count -= N;
    }
    return (B << 16) | A;
}

void TAbDfChecksum::Update(const void* Buffer, int32_t Count) {
    if (FUseCrc32)
        Crc32Update(FValue, Buffer, Count);
    else
        FValue = Adler32Update(FValue, Buffer, Count);
}
