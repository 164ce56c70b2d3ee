// The ring of the bit bucket; see BitBucketStream.h. Tail is where the next
// written byte goes and may stand at the ring size until the next write wraps.
#include "zip/BitBucketStream.h"

#include "archive/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t RingSizeFor(int32_t Capacity) {
    const bool Known = Capacity == 4096 || Capacity == 8192 || Capacity == 32768;
    return (Known ? Capacity : 32768) + 1024;
}

} // namespace

TAbBitBucketStream::TAbBitBucketStream(int32_t Capacity)
    : FRing(static_cast<size_t>(RingSizeFor(Capacity))), FRingSize(RingSizeFor(Capacity)) {}

int32_t TAbBitBucketStream::Write(const void* Buffer, int32_t Count) {
    if (Count > FRingSize) throw EAbBBSWriteTooManyBytes(Count);
    if (Count <= 0) return 0;
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    int32_t Done = 0;
    while (Done < Count) {
        if (FTail == FRingSize) FTail = 0;
        const int32_t Piece = std::min(Count - Done, FRingSize - FTail);
        std::memcpy(FRing.data() + FTail, Bytes + Done, static_cast<size_t>(Piece));
        FTail += Piece;
        Done += Piece;
    }
    FSize += Count;
    FPosition = FSize;
    FReadIndex = FTail;
    return Count;
}

int32_t TAbBitBucketStream::Read(void* Buffer, int32_t Count) {
    if (Count > FRingSize) throw EAbBBSReadTooManyBytes(Count);
    const int32_t Available = FTail >= FReadIndex ? FTail - FReadIndex : FTail + FRingSize - FReadIndex;
    if (Available < Count) throw EAbBBSReadTooManyBytes(Count);
    if (Count <= 0) return 0;
    auto* Bytes = static_cast<uint8_t*>(Buffer);
    int32_t Done = 0;
    while (Done < Count) {
        if (FReadIndex == FRingSize) FReadIndex = 0;
        const int32_t Piece = std::min(Count - Done, FRingSize - FReadIndex);
        std::memcpy(Bytes + Done, FRing.data() + FReadIndex, static_cast<size_t>(Piece));
        FReadIndex += Piece;
        Done += Piece;
    }
    FPosition += Count;
    return Count;
}

int64_t TAbBitBucketStream::Seek(int64_t Offset, int Origin) {
    int64_t NewPosition = 0;
    switch (Origin) {
    case soFromBeginning:
        NewPosition = Offset;
        break;
    case soFromCurrent:
        NewPosition = FPosition + Offset;
        break;
    case soFromEnd:
        if (Offset == 0) {
            FReadIndex = FTail;
            FPosition = FSize;
            return FSize;
        }
        NewPosition = FSize + Offset;
        break;
    default:
        throw EAbBBSInvalidOrigin();
    }
    if (NewPosition <= FSize - FRingSize || NewPosition > FSize) throw EAbBBSSeekOutsideBuffer();
    FPosition = NewPosition;
    const auto Back = static_cast<int32_t>(FSize - FPosition);
    FReadIndex = Back <= FTail ? FTail - Back : FTail + FRingSize - Back;
    return FPosition;
}
