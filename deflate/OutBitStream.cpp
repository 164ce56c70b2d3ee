// The output bit stream keeps fewer than 32 pending bits between writes; the
// buffer goes to the target in whole 16384-byte pieces, the last excepted.
#include "deflate/OutBitStream.h"

#include "deflate/DeflateExceptions.h"

#include <algorithm>
#include <cstring>

TAbDfOutBitStream::TAbDfOutBitStream(TStream& Stream)
    : FBuffer(std::make_unique_for_overwrite<uint8_t[]>(BufferSize)), FStream(Stream) {
    FBufPos = FBuffer.get();
    FBufEnd = FBufPos + BufferSize;
}

TAbDfOutBitStream::~TAbDfOutBitStream() {
    try {
        Flush();
    } catch (const Exception&) {
        // Reported only through an explicit Flush().
    }
}

void TAbDfOutBitStream::EmptyBuffer() {
    const int32_t Pending = static_cast<int32_t>(FBufPos - FBuffer.get());
    FBufPos = FBuffer.get();
    if (Pending > 0 && FStream.Write(FBuffer.get(), Pending) != Pending)
        throw EAbInternalDeflateError(
            "could not write to the output stream [TAbDfInBitStream.obsEmptyBuffer]");
}

void TAbDfOutBitStream::FailWriteBits(int32_t Count) {
    if (Count < 1 || Count > 16)
        throw EAssertionFailed("TAbDfOutBitStream.WriteBits: aCount should be from 1 to 16");
    throw EAssertionFailed("TAbDfOutBitStream.WriteBits: aBits has more than aCount bits");
}

void TAbDfOutBitStream::PadToByte() {
    FBitsUsed = (FBitsUsed + 7) / 8 * 8;
    // A word filled by the padding goes to the buffer as after any write.
    WriteCode(0, 0);
}

void TAbDfOutBitStream::WriteBuffer(const void* Buffer, int32_t Count) {
    if (FBitsUsed % 8 != 0) throw EAssertionFailed("TAbDfOutBitStream.WriteBuffer: must be byte aligned");
    const uint8_t* In = static_cast<const uint8_t*>(Buffer);
    uint8_t* const End = FBufEnd;
    for (; FBitsUsed > 0; FBitsUsed -= 8, FBitBuffer >>= 8) {
        if (FBufPos == End) EmptyBuffer();
        *FBufPos++ = static_cast<uint8_t>(FBitBuffer);
    }
    FBitBuffer = 0;
    while (Count > 0) {
        if (FBufPos == End) EmptyBuffer();
        const int32_t N = std::min(Count, static_cast<int32_t>(End - FBufPos));
        std::memcpy(FBufPos, In, N);
        FBufPos += N;
        In += N;
        Count -= N;
    }
    EmptyBuffer();
}

void TAbDfOutBitStream::Flush() {
    PadToByte();
    uint8_t* const End = FBufEnd;
    for (; FBitsUsed > 0; FBitsUsed -= 8, FBitBuffer >>= 8) {
        if (FBufPos == End) EmptyBuffer();
        *FBufPos++ = static_cast<uint8_t>(FBitBuffer);
    }
    FBitBuffer = 0;
    EmptyBuffer();
}
