// TAbDfInBitStream: reads a Deflate stream bit by bit, least significant bit
// first, through a 16384-byte buffer over the source. The bit buffer is 64
// bits wide and is topped up eight bytes at a time, so a peek of up to 32 bits
// needs no further reading. Past the end of the input a peek sees zero bits,
// but consuming them fails: a truncated stream is always reported.
// Destruction puts the source back just after the last byte consumed.
#pragma once

#include "deflate/DeflateExceptions.h"
#include "deflate/DeflateHelper.h"
#include "platform/Streams.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

class TAbDfInBitStream {
public:
    TAbDfInBitStream(TStream& Stream, TAbProgressStep ProgressStep, int32_t StreamSize);
    ~TAbDfInBitStream();
    TAbDfInBitStream(const TAbDfInBitStream&) = delete;
    TAbDfInBitStream& operator=(const TAbDfInBitStream&) = delete;

    bool ReadBit() {
        return ReadBits(1, "no more compressed data in stream [TAbDfInBitStream.ReadBit]") != 0;
    }

    // Count is 1-16.
    uint32_t ReadBits(int32_t Count) {
        if (Count < 1 || Count > 16)
            throw EAbInternalInflateError(
                "count of bits must be between 1 and 16 inclusive [TAbDfInBitStream.ReadBits]");
        return ReadBits(Count, "no more compressed data in stream [TAbDfInBitStream.ReadBits]");
    }

    // The next Count (0-32) bits, not consumed; zeros past the end of input.
    uint32_t PeekBits(int32_t Count) {
        if (Count < 0 || Count > 32)
            throw EAssertionFailed(
                "TAbDfInBitStream.PeekBits: count of bits must be between 1 and 32 inclusive");
        Refill();
        FPeekCount = Count;
        return static_cast<uint32_t>(FBitBuffer & ((uint64_t{1} << Count) - 1));
    }

    // Consumes Count (1-32) bits of those the last PeekBits granted.
    void DiscardBits(int32_t Count) {
        if (Count < 1 || Count > 32)
            throw EAbInternalInflateError(
                "count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]");
        if (Count > FPeekCount)
            throw EAssertionFailed("TAbDfInBitStream.DiscardBits: discarding more bits than peeked");
        FPeekCount = 0;
        if (Count > FBitsLeft)
            throw EAbInternalInflateError("no more compressed data in stream [TAbDfInBitStream.DiscardBits]");
        Consume(Count);
    }

    void SkipToByteBoundary() { Consume(FBitsLeft % 8); }

    // Copies Count whole bytes; the stream must stand on a byte boundary.
    void ReadBuffer(void* Buffer, int32_t Count);

private:
    static constexpr int32_t BufferSize = 16384;

    uint32_t ReadBits(int32_t Count, const char* Truncated) {
        Refill();
        if (Count > FBitsLeft) throw EAbInternalInflateError(Truncated);
        const uint32_t Bits = static_cast<uint32_t>(FBitBuffer & ((uint64_t{1} << Count) - 1));
        Consume(Count);
        return Bits;
    }

    void Consume(int32_t Count) {
        FBitBuffer >>= Count;
        FBitsLeft -= Count;
    }

    // Tops the bit buffer up to at least 56 bits while input remains.
    void Refill() {
        if (FBitsLeft >= 32) return;
        if (FBufEnd - FBufPos >= 8) {
            uint64_t Word;
            std::memcpy(&Word, FBufPos, 8);
            FBitBuffer |= LittleEndian(Word) << FBitsLeft;
            FBufPos += (63 - FBitsLeft) >> 3;
            FBitsLeft |= 56;
        } else {
            RefillSlowly();
        }
    }
    void RefillSlowly();
    // Moves the unread bytes to the front and reads more; false at the end of input.
    bool FillBuffer();
    void ReportProgress(int32_t BytesRead);

    static uint64_t LittleEndian(uint64_t Word) {
        if constexpr (std::endian::native == std::endian::little)
            return Word;
        else
            return __builtin_bswap64(Word);
    }

    uint64_t FBitBuffer = 0;
    int32_t FBitsLeft = 0;
    const uint8_t* FBufEnd;
    std::unique_ptr<uint8_t[]> FBuffer;
    const uint8_t* FBufPos;
    bool FInputEnded = false;
    int64_t FByteCount = 0;
    TAbProgressStep FProgressStep;
    int32_t FPeekCount = 0;
    TStream& FStream;
    int32_t FStreamSize;
};
