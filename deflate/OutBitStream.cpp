// The output bit stream keeps up to 31 pending bits; a full 32-bit word is
// stored in the byte buffer, which goes to the target when it fills.
#include "deflate/OutBitStream.h"

#include "deflate/DeflateExceptions.h"

#include <algorithm>
#include <cstring>

TAbDfOutBitStream::TAbDfOutBitStream(TStream& Stream)
    : FBuffer(std::make_unique<uint8_t[]>(BufferSize)), FStream(Stream) {
    FBufPos = FBuffer.get();
}

TAbDfOutBitStream::~TAbDfOutBitStream() {
    try {
        Flush();
    } catch (const Exception&) {
        // Reported only through an explicit Flush().
    }
}

void TAbDfOutBitStream::StoreWord() {
    if (FBufPos + 4 > FBuffer.get() + BufferSize) EmptyBuffer();
    for (int I = 0; I < 4; ++I) FBufPos[I] = static_cast<uint8_t>(FBitBuffer >> (8 * I));
    FBufPos += 4;
}

void TAbDfOutBitStream::EmptyBuffer() {
    const int32_t Pending = static_cast<int32_t>(FBufPos - FBuffer.get());
    FBufPos = FBuffer.get();
    if (Pending > 0 && FStream.Write(FBuffer.get(), Pending) != Pending)
        throw EAbInternalDeflateError(
            "could not write to the output stream [TAbDfInBitStream.obsEmptyBuffer]");
}

void TAbDfOutBitStream::WriteBits(uint32_t Bits, int32_t Count) {
    if (Count < 1 || Count > 16)
        throw EAssertionFailed("TAbDfOutBitStream.WriteBits: aCount should be from 1 to 16");
    if ((Bits >> Count) != 0)
        throw EAssertionFailed("TAbDfOutBitStream.WriteBits: aBits has more than aCount bits");
    FBitBuffer |= Bits << FBitsUsed;
    FBitsUsed += Count;
    if (FBitsUsed >= 32) {
        StoreWord();
        FBitsUsed -= 32;
        FBitBuffer = FBitsUsed > 0 ? Bits >> (Count - FBitsUsed) : 0;
    }
}

void TAbDfOutBitStream::PadToByte() {
    FBitsUsed = (FBitsUsed + 7) / 8 * 8;
    if (FBitsUsed == 32) {
        StoreWord();
        FBitsUsed = 0;
        FBitBuffer = 0;
    }
}

void TAbDfOutBitStream::WriteBuffer(const void* Buffer, int32_t Count) {
    if (FBitsUsed % 8 != 0) throw EAssertionFailed("TAbDfOutBitStream.WriteBuffer: must be byte aligned");
    const uint8_t* In = static_cast<const uint8_t*>(Buffer);
    uint8_t* const End = FBuffer.get() + BufferSize;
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
    uint8_t* const End = FBuffer.get() + BufferSize;
    for (; FBitsUsed > 0; FBitsUsed -= 8, FBitBuffer >>= 8) {
        if (FBufPos == End) EmptyBuffer();
        *FBufPos++ = static_cast<uint8_t>(FBitBuffer);
    }
    FBitBuffer = 0;
    EmptyBuffer();
}
