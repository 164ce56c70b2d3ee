// Buffer management of the input bit stream: refills, stored-data copies,
// progress and giving back the bytes read ahead.
#include "deflate/InBitStream.h"

#include <algorithm>

TAbDfInBitStream::TAbDfInBitStream(TStream& Stream, TAbProgressStep ProgressStep, int64_t StreamSize)
    : FBuffer(std::make_unique_for_overwrite<uint8_t[]>(BufferSize)), FStream(Stream),
      FStreamSize(StreamSize) {
    FState.BufEnd = FState.BufPos = FBuffer.get();
    if (ProgressStep && StreamSize > 0) FProgressStep = std::move(ProgressStep);
}

TAbDfInBitStream::~TAbDfInBitStream() {
    const int32_t Unread = static_cast<int32_t>(FState.BufEnd - FState.BufPos) + FState.BitsLeft / 8;
    if (Unread == 0) return;
    try {
        FStream.Seek(-Unread, soFromCurrent);
    } catch (const Exception&) {
        // A source that cannot seek back simply stays where reading stopped.
    }
}

bool TAbDfInBitStream::FillBuffer() {
    const int32_t Kept = static_cast<int32_t>(FState.BufEnd - FState.BufPos);
    if (Kept >= 8)
        throw EAssertionFailed("TAbDfInBitStream.ibsFillBuffer: the buffer should be almost empty");
    uint8_t* Start = FBuffer.get();
    std::memmove(Start, FState.BufPos, Kept);
    int32_t Read = 0;
    if (!FInputEnded) {
        Read = std::max(FStream.Read(Start + Kept, BufferSize - Kept), 0);
        if (Read == 0) FInputEnded = true;
    }
    FState.BufPos = Start;
    FState.BufEnd = Start + Kept + Read;
    if (Read > 0) ReportProgress(Read);
    return FState.BufEnd != FState.BufPos;
}

void TAbDfInBitStream::ReportProgress(int32_t BytesRead) {
    FByteCount += BytesRead;
    if (!FProgressStep) return;
    // Percentage rounded to nearest, ties to even.
    const int64_t Scaled = FByteCount * 100;
    int64_t Percent = Scaled / FStreamSize;
    const int64_t Twice = (Scaled % FStreamSize) * 2;
    if (Twice > FStreamSize || (Twice == FStreamSize && Percent % 2 == 1)) ++Percent;
    // Reading ahead runs past the stream's bytes into whatever follows them.
    FProgressStep(static_cast<int32_t>(std::min<int64_t>(Percent, 100)));
}

void TAbDfInBitStream::RefillSlowly() {
    while (FState.BitsLeft <= 56) {
        if (FState.BufPos == FState.BufEnd && !FillBuffer()) return;
        if (FState.BufEnd - FState.BufPos >= 8) {
            Refill();
            return;
        }
        FState.BitBuffer |= uint64_t{*FState.BufPos++} << FState.BitsLeft;
        FState.BitsLeft += 8;
    }
}

void TAbDfInBitStream::ReadBuffer(void* Buffer, int32_t Count) {
    if (FState.BitsLeft % 8 != 0)
        throw EAssertionFailed(
            "TAbDfInBitStream.ReadBuffer. cannot read a buffer unless the stream is byte-aligned");
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    while (Count > 0 && FState.BitsLeft > 0) {
        *Out++ = static_cast<uint8_t>(FState.BitBuffer);
        Consume(8);
        --Count;
    }
    // The bits above the count mirror bytes that are about to be copied directly.
    if (FState.BitsLeft == 0) FState.BitBuffer = 0;
    while (Count > 0) {
        if (FState.BufPos == FState.BufEnd && !FillBuffer())
            throw EAbInternalInflateError("no more compressed data in stream [TAbDfInBitStream.ReadBuffer]");
        const int32_t N = std::min(Count, static_cast<int32_t>(FState.BufEnd - FState.BufPos));
        std::memcpy(Out, FState.BufPos, N);
        FState.BufPos += N;
        Out += N;
        Count -= N;
    }
}
