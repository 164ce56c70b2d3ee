// TAbDfInBitStream: reads a Deflate stream bit by bit, least significant bit
// first, through a 16384-byte buffer over the source. The bit buffer is 64
// bits wide and is topped up eight bytes at a time, so a peek of up to 32 bits
// needs no further reading. Past the end of the input a peek sees zero bits,
// but consuming them fails: a truncated stream is always reported.
// Destruction puts the source back just after the last byte consumed.
//
// The bit state is a small value (TAbDfBitState) so that the block decoder's
// inner loop can keep it in registers: byte stores into the output would
// otherwise force it to be reloaded from memory after every literal.
#pragma once

#include "deflate/DeflateExceptions.h"
#include "deflate/DeflateHelper.h"
#include "platform/Streams.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

struct TAbDfBitState {
    uint64_t BitBuffer = 0;
    int32_t BitsLeft = 0;
    const uint8_t* BufPos = nullptr;
    const uint8_t* BufEnd = nullptr;

    uint32_t Peek(int32_t Count) const {
        return static_cast<uint32_t>(BitBuffer & ((uint64_t{1} << Count) - 1));
    }
    void Consume(int32_t Count) {
        BitBuffer >>= Count;
        BitsLeft -= Count;
    }
    // Tops the bit buffer up to at least 56 bits when 8 bytes are buffered; false when they are not.
    bool RefillQuickly() {
        if (BufEnd - BufPos < 8) return false;
        RefillUnchecked();
        return true;
    }
    // RefillQuickly for a caller that knows 8 bytes are buffered; it moves on by at most 7.
    void RefillUnchecked() {
        uint64_t Word;
        std::memcpy(&Word, BufPos, 8);
        if constexpr (std::endian::native == std::endian::big) Word = __builtin_bswap64(Word);
        BitBuffer |= Word << BitsLeft;
        BufPos += (63 - BitsLeft) >> 3;
        BitsLeft |= 56;
    }
};

class TAbDfInBitStream {
public:
    TAbDfInBitStream(TStream& Stream, TAbProgressStep ProgressStep, int64_t StreamSize);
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
        return static_cast<uint32_t>(FState.BitBuffer & ((uint64_t{1} << Count) - 1));
    }

    // Consumes Count (1-32) bits of those the last PeekBits granted.
    void DiscardBits(int32_t Count) {
        if (Count < 1 || Count > 32)
            throw EAbInternalInflateError(
                "count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]");
        if (Count > FPeekCount)
            throw EAssertionFailed("TAbDfInBitStream.DiscardBits: discarding more bits than peeked");
        FPeekCount = 0;
        if (Count > FState.BitsLeft)
            throw EAbInternalInflateError("no more compressed data in stream [TAbDfInBitStream.DiscardBits]");
        Consume(Count);
    }

    void SkipToByteBoundary() { Consume(FState.BitsLeft % 8); }

    // Copies Count whole bytes; the stream must stand on a byte boundary.
    void ReadBuffer(void* Buffer, int32_t Count);

    // The bit state, for a decoding loop that works on a copy and puts it back.
    const TAbDfBitState& State() const { return FState; }
    void SetState(const TAbDfBitState& State) { FState = State; }
    // Tops up a copy of the state, reading more input when needed; at the end
    // of input it may hold fewer than 32 bits.
    void Refill(TAbDfBitState& State) {
        if (State.BitsLeft >= 32 || State.RefillQuickly()) return;
        FState = State;
        RefillSlowly();
        State = FState;
    }

private:
    static constexpr int32_t BufferSize = 16384;

    uint32_t ReadBits(int32_t Count, const char* Truncated) {
        Refill();
        if (Count > FState.BitsLeft) throw EAbInternalInflateError(Truncated);
        const uint32_t Bits = static_cast<uint32_t>(FState.BitBuffer & ((uint64_t{1} << Count) - 1));
        Consume(Count);
        return Bits;
    }

    void Consume(int32_t Count) { FState.Consume(Count); }

    // Tops the bit buffer up to at least 56 bits while input remains.
    void Refill() {
        if (FState.BitsLeft >= 32 || FState.RefillQuickly()) return;
        RefillSlowly();
    }
    void RefillSlowly();
    // Moves the unread bytes to the front and reads more; false at the end of input.
    bool FillBuffer();
    void ReportProgress(int32_t BytesRead);

    TAbDfBitState FState;
    std::unique_ptr<uint8_t[]> FBuffer;
    bool FInputEnded = false;
    int64_t FByteCount = 0;
    TAbProgressStep FProgressStep;
    int32_t FPeekCount = 0;
    TStream& FStream;
    int64_t FStreamSize;
};
