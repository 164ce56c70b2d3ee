// TAbDfOutBitStream: writes bits least significant first, gathering whole
// 32-bit little-endian words in a 16384-byte buffer before handing them to the
// target. Flush() pads the last byte and writes everything out; the destructor
// does the same for a stream not yet flushed, but cannot report a failure, so
// the success path calls Flush() itself.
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
    void WriteBits(uint32_t Bits, int32_t Count);
    // Fills the current byte with zero bits.
    void PadToByte();
    // Copies whole bytes; the stream must stand on a byte boundary.
    void WriteBuffer(const void* Buffer, int32_t Count);
    // Pads to a byte and writes every pending byte to the target.
    void Flush();

private:
    static constexpr int32_t BufferSize = 16384;

    void StoreWord();
    void EmptyBuffer();

    uint32_t FBitBuffer = 0;
    int32_t FBitsUsed = 0;
    std::unique_ptr<uint8_t[]> FBuffer;
    uint8_t* FBufPos;
    TStream& FStream;
};
