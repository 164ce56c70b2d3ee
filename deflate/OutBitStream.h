// TAbDfOutBitStream: writes bits least significant first, gathering them
// little-endian in a 16384-byte buffer that goes to the target when full. Flush() pads the last byte and
// writes everything out; the destructor does the same for a stream not yet flushed, but cannot report a
// failure, so the success path calls Flush() itself.
//
// The bit writes sit in this header because the encoder makes one or two per
// token: pending bits live in a 64-bit accumulator, so a write of up to 32 bits
// is an OR, an add and one test for a full 32-bit word. A coding loop borrows
// that state through a TLocalWriter, so that it stays in registers, and may
// store whole bytes instead, without the test.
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
    void WriteCode(uint64_t Bits, int32_t Count) { TLocalWriter(*this).WriteCode(Bits, Count); }

    // Holds the stream's pending bits and buffer position in locals, which a
    // coder's inner loop keeps in registers, and hands them back when it goes
    // out of scope, an exception included. The stream is not used directly
    // meanwhile.
    class TLocalWriter {
    public:
        explicit TLocalWriter(TAbDfOutBitStream& Stream)
            : FStream(Stream), FBits(Stream.FBitBuffer), FUsed(Stream.FBitsUsed), FPos(Stream.FBufPos),
              FEnd(Stream.FBufEnd) {}
        ~TLocalWriter() { Release(); }
        TLocalWriter(const TLocalWriter&) = delete;
        TLocalWriter& operator=(const TLocalWriter&) = delete;

        // As the stream's WriteCode.
        void WriteCode(uint64_t Bits, int32_t Count) {
            FBits |= Bits << FUsed;
            FUsed += Count;
            if (FUsed >= 32) StoreWord();
        }

        // For loops without a branch on the bit count: Add puts Count (0-32) bits
        // after the pending ones, and StoreBytes moves every whole byte to the
        // buffer, leaving fewer than 8 bits pending. The caller stores before the
        // pending bits could pass 64.
        void Add(uint64_t Bits, int32_t Count) {
            FBits |= Bits << FUsed;
            FUsed += Count;
        }
        void StoreBytes() {
            if (FEnd - FPos < 8) [[unlikely]] {
                StoreEachByte(FUsed >> 3);
                return;
            }
            for (int I = 0; I < 8; ++I) FPos[I] = static_cast<uint8_t>(FBits >> (8 * I));
            FPos += FUsed >> 3;
            FBits >>= FUsed & ~7;
            FUsed &= 7;
        }

    private:
        void Empty() {
            Release();
            FStream.EmptyBuffer();
            FPos = FStream.FBufPos;
        }
        // Near the end of the buffer: byte by byte, emptying it exactly when
        // full, so that the target gets whole buffers whatever the store size.
        void StoreEachByte(int32_t Bytes) {
            for (; Bytes > 0; --Bytes) {
                if (FPos == FEnd) Empty();
                *FPos++ = static_cast<uint8_t>(FBits);
                FBits >>= 8;
                FUsed -= 8;
            }
        }
        void Release() {
            FStream.FBitBuffer = FBits;
            FStream.FBitsUsed = FUsed;
            FStream.FBufPos = FPos;
        }
        // Moves the low 32 bits to the buffer.
        void StoreWord() {
            if (FEnd - FPos < 4) [[unlikely]] {
                StoreEachByte(4);
                return;
            }
            for (int I = 0; I < 4; ++I) FPos[I] = static_cast<uint8_t>(FBits >> (8 * I));
            FPos += 4;
            FBits >>= 32;
            FUsed -= 32;
        }

        TAbDfOutBitStream& FStream;
        uint64_t FBits;
        int32_t FUsed;
        uint8_t* FPos;
        uint8_t* const FEnd;
    };

    // Fills the current byte with zero bits.
    void PadToByte();
    // Copies whole bytes; the stream must stand on a byte boundary.
    void WriteBuffer(const void* Buffer, int32_t Count);
    // Pads to a byte and writes every pending byte to the target.
    void Flush();

private:
    static constexpr int32_t BufferSize = 16384;

    [[noreturn]] static void FailWriteBits(int32_t Count);
    void EmptyBuffer();

    uint64_t FBitBuffer = 0;
    int32_t FBitsUsed = 0;
    std::unique_ptr<uint8_t[]> FBuffer;
    uint8_t* FBufPos;
    uint8_t* FBufEnd;
    TStream& FStream;
};
