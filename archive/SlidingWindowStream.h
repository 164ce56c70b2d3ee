// A write-at-the-end stream over a target stream that keeps the most recent
// 40 KiB readable: five 8 KiB chunks, the fifth being filled, the first four
// the 32 KiB before it. A chunk reaches the target once, when it leaves the
// window; FlushWindow writes the rest. Positions before the start of the
// stream (while less than 32 KiB are written) read as zero bytes.
// It stays as one of the component's public classes for callers that want it;
// the merge does not use it (the legacy decoders keep their own history).
#pragma once

#include "platform/Streams.h"

#include <array>
#include <cstdint>

class TabSlidingWindowStream : public TStream {
public:
    static constexpr int32_t ChunkSize = 8192;
    static constexpr int32_t ChunkCount = 5;
    static constexpr int32_t History = ChunkSize * (ChunkCount - 1);

    // Sets the target's position to 0; the target is not owned.
    explicit TabSlidingWindowStream(TStream& Target);
    // Writes what is pending. A destructor cannot report a failure: call
    // FlushWindow first to see it.
    ~TabSlidingWindowStream() override;
    TabSlidingWindowStream(const TabSlidingWindowStream&) = delete;
    TabSlidingWindowStream& operator=(const TabSlidingWindowStream&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    // Only at the end of the stream; at most 32768 bytes per call.
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, int Origin) override;
    int64_t Size() override { return FSize; }

    // Writes every chunk of the window to the target when something is pending.
    void FlushWindow();

private:
    void ShiftWindow();
    void WriteChunk(int32_t Index);

    std::array<std::array<uint8_t, ChunkSize>, ChunkCount> FChunks{};
    std::array<uint8_t*, ChunkCount> FWindow{};
    int64_t FWindowStart = -History;
    int32_t FLastChunkFill = 0;
    int32_t FCurrentChunk = ChunkCount - 1;
    int32_t FChunkOffset = 0;
    int32_t FWindowOffset = History;
    int64_t FSize = 0;
    bool FDirty = false;
    TStream& FTarget;
};
