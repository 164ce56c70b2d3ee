// The sliding window keeps its five chunks in a fixed array and rotates only
// the pointers to them, so a shift moves no data.
#include "archive/SlidingWindowStream.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>

TabSlidingWindowStream::TabSlidingWindowStream(TStream& Target) : FTarget(Target) {
    for (int32_t I = 0; I < ChunkCount; ++I)
        FWindow[static_cast<size_t>(I)] = FChunks[static_cast<size_t>(I)].data();
    FTarget.SetPosition(0);
}

TabSlidingWindowStream::~TabSlidingWindowStream() {
    try {
        FlushWindow();
    } catch (const std::exception&) {
        // Nothing can be reported from here; callers that need to know flush first.
    }
}

void TabSlidingWindowStream::WriteChunk(int32_t Index) {
    const int64_t Offset = FWindowStart + int64_t{ChunkSize} * Index;
    // Until 32 KiB are written, the window's leading chunks lie before the stream's start and have
    // no place in the target. At first chunks 0 to 3 sit at -32768 to -8192, and only chunk 4, at
    // 0, is written.
    if (Offset < 0) return;
    if (FTarget.Seek(Offset, soFromBeginning) != Offset)
        throw Exception("TabSlidingWindowStream.bsWriteChunk: seek failed");
    // Only the last chunk can be partly filled; a shift happens when it is full.
    const int32_t Count = Index == ChunkCount - 1 ? FLastChunkFill : ChunkSize;
    if (FTarget.Write(FWindow[static_cast<size_t>(Index)], Count) != Count)
        throw Exception("TabSlidingWindowStream.bsWriteChunk: write failed");
}

void TabSlidingWindowStream::ShiftWindow() {
    // The oldest chunk must go out before the rotation, because its memory becomes the new last
    // chunk and is overwritten by the next bytes.
    WriteChunk(0);
    std::rotate(FWindow.begin(), FWindow.begin() + 1, FWindow.end());
    FWindowStart += ChunkSize;
    FChunkOffset = 0;
    FLastChunkFill = 0;
    FWindowOffset = History;
    FCurrentChunk = ChunkCount - 1;
}

void TabSlidingWindowStream::FlushWindow() {
    if (!FDirty) return;
    for (int32_t I = 0; I < ChunkCount; ++I) WriteChunk(I);
    // Cleared only after every chunk is written, so a flush that throws leaves the data marked as
    // pending.
    FDirty = false;
}

int32_t TabSlidingWindowStream::Write(const void* Buffer, int32_t Count) {
    // After a Seek or Read that leaves the position before the end, the caller must seek to the
    // end before writing again.
    if (FWindowStart + FWindowOffset != FSize)
        throw Exception("TabSlidingWindowStream.Write: Not at end of stream");
    // A larger request is cut, not refused, so callers must check the returned count and pass the
    // rest again.
    Count = std::min(Count, History);
    if (Count <= 0) return 0;
    const auto* In = static_cast<const uint8_t*>(Buffer);
    int32_t Fill = FLastChunkFill;
    int32_t Left = Count;
    while (Left > 0) {
        // With 8000 bytes in the last chunk, a write of 500 copies 192, shifts, then copies the
        // other 308.
        if (Fill == ChunkSize) {
            ShiftWindow();
            Fill = 0;
        }
        const int32_t N = std::min(Left, ChunkSize - Fill);
        std::memcpy(FWindow[ChunkCount - 1] + Fill, In, static_cast<size_t>(N));
        Fill += N;
        In += N;
        Left -= N;
    }
    FCurrentChunk = ChunkCount - 1;
    FChunkOffset = Fill;
    FWindowOffset = History + Fill;
    FLastChunkFill = Fill;
    FSize += Count;
    FDirty = true;
    // Shifting at once keeps the last chunk below full between calls, so Seek at the end of the
    // stream never computes a chunk index of 5.
    if (Fill == ChunkSize) ShiftWindow();
    return Count;
}

int64_t TabSlidingWindowStream::Seek(int64_t Offset, int Origin) {
    int64_t Target;
    switch (Origin) {
    case soFromBeginning:
        Target = Offset;
        break;
    case soFromCurrent:
        Target = FWindowStart + FWindowOffset + Offset;
        break;
    case soFromEnd:
        Target = FSize + Offset;
        break;
    default:
        throw Exception("TabSlidingWindowStream.Seek: invalid origin");
    }
    // What has left the window cannot be reached again. After 10000 bytes the window starts at
    // -24576, so a seek to 9000 gives window offset 33576, which is chunk 4, offset 808.
    if (Target < FWindowStart || Target > FSize)
        throw Exception("TabSlidingWindowStream.Seek: invalid new position");
    FWindowOffset = static_cast<int32_t>(Target - FWindowStart);
    FCurrentChunk = FWindowOffset / ChunkSize;
    FChunkOffset = FWindowOffset % ChunkSize;
    return Target;
}

int32_t TabSlidingWindowStream::Read(void* Buffer, int32_t Count) {
    // The count also stops at the end of the stream, so stale bytes in a reused last chunk are not
    // returned.
    Count = static_cast<int32_t>(std::min<int64_t>({Count, History, FSize - (FWindowStart + FWindowOffset)}));
    if (Count <= 0) return 0;
    auto* Out = static_cast<uint8_t*>(Buffer);
    int32_t Left = Count;
    while (Left > 0) {
        // The step to the next chunk waits until more bytes are needed, so a read ending on a
        // chunk's edge leaves the offset at 8192.
        if (FChunkOffset == ChunkSize) {
            ++FCurrentChunk;
            FChunkOffset = 0;
        }
        const int32_t N = std::min(Left, ChunkSize - FChunkOffset);
        std::memcpy(Out, FWindow[static_cast<size_t>(FCurrentChunk)] + FChunkOffset, static_cast<size_t>(N));
        FChunkOffset += N;
        Out += N;
        Left -= N;
    }
    FWindowOffset += Count;
    return Count;
}
