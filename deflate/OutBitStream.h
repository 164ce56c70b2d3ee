// TAbDfOutBitStream: writes bits least significant first, gathering whole
// 32-bit little-endian words in a 16384-byte buffer before handing them to the
// target. Flush() pads the last byte and writes everything out; the destructor
// does the same for a stream not yet flushed, but cannot report a failure, so
// the success path calls Flush() itself.
//
// The bit writes sit in this header because the encoder makes one or two per
// token: pending bits live in a 64-bit accumulator, so a write of up to 32 bits
// is an OR, an add and one test for a full word.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <memory>

class TAbDfOutBitStream {
public:
    explicit TAbDfOutBitStream(TStream& Stream);
    ~TAbDfOutBitStream();
    TAbDfOutBitStream(const TAbDfOutBitStream&) = delete;
    TAbDfOutBitStream& operator=(const TAbDfOutBitStream&) = delete;

    // Count is 1-16 and Bits has no bit at or above Count.
    void WriteBits(uint32_t Bits, int32_t Count) {
        if (static_cast<uint32_t>(Count) - 1u > 15u || (Bits >> Count) != 0) [[unlikely]]
            FailWriteBits(Count);
        WriteCode(Bits, Count);
    }
    // Unchecked, for fields taken from the coder's own tables: Count is 0-32
    // and Bits has no bit at or above Count.
    void WriteCode(uint64_t Bits, int32_t Count) {
        FBitBuffer |= Bits << FBitsUsed;
        FBitsUsed += Count;
        if (FBitsUsed >= 32) StoreWord();
    }
    // Fills the current byte with zero bits.
    void PadToByte();
    // Copies whole bytes; the stream must stand on a byte boundary.
    void WriteBuffer(const void* Buffer, int32_t Count);
    // Pads to a byte and writes every pending byte to the target.
    void Flush();

private:
    static constexpr int32_t BufferSize = 16384;

    [[noreturn]] static void FailWriteBits(int32_t Count);
    // Moves the accumulator's low 32 bits to the buffer.
    void StoreWord() {
        if (FBufEnd - FBufPos < 4) [[unlikely]]
            EmptyBuffer();
        // From locals, so that the byte stores (which may alias anything) merge into one.
        const uint64_t bits = FBitBuffer;
        uint8_t* const pos = FBufPos;
        for (int I = 0; I < 4; ++I) pos[I] = static_cast<uint8_t>(bits >> (8 * I));
        FBufPos = pos + 4;
        FBitBuffer = bits >> 32;
        FBitsUsed -= 32;
    }
    void EmptyBuffer();

    uint64_t FBitBuffer = 0;
    int32_t FBitsUsed = 0;
    std::unique_ptr<uint8_t[]> FBuffer;
    uint8_t* FBufPos;
    uint8_t* FBufEnd;
    TStream& FStream;
};
