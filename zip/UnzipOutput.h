// The output side of the legacy decoders: decoded bytes gathered in a
// 32768-byte buffer and flushed to the target stream, with the CRC-32 kept per
// flush. Back-references are served from a private ring of the most recent
// bytes rather than by reading the target back, so any stream (including one
// that cannot be read) can be the target, and the output starts at the
// target's current position. Positions before the start of the output read as 0.
// The output never grows past the expected size; counts are 64-bit, as an
// item may hold up to 4 GiB.
#pragma once

#include "archive/ArchiveTypes.h"
#include "platform/Streams.h"

#include <array>
#include <cstdint>
#include <vector>

class TAbUnzipOutput {
public:
    // Longest back-reference the formats can express (imploding with an 8 KiB dictionary).
    static constexpr int32_t kMaxDistance = 8192;

    TAbUnzipOutput(TStream& Target, int64_t UncompressedSize);

    // Told the percentage written after each flush that changes it; an abort
    // raises EAbUserAbort.
    void SetOnProgress(TAbProgressEvent OnProgress) { FOnProgress = std::move(OnProgress); }

    // Bytes past the expected size are dropped: the decoders stop there, and a
    // last match may reach beyond it.
    void PutOutputByte(uint8_t Byte) {
        if (Full()) return;
        FHistory[static_cast<uint32_t>(Produced()) & kHistoryMask] = Byte;
        FBuffer[FOutputPosition++] = Byte;
        if (FOutputPosition == kBufferSize || Produced() == FUncompressedSize) FlushOutput();
    }

    // Appends Length bytes, each a copy of the byte Distance (1..kMaxDistance) positions back.
    void CopyMatch(int32_t Distance, int32_t Length);

    void FlushOutput();

    int64_t Produced() const { return FBytesSent + FOutputPosition; }
    // The expected size has been reached.
    bool Full() const { return Produced() >= FUncompressedSize; }
    // The CRC-32 of everything flushed so far.
    uint32_t Crc() const { return ~FCrc; }

private:
    static constexpr int32_t kBufferSize = 32768;
    static constexpr uint32_t kHistoryMask = kMaxDistance - 1;
    static_assert((kMaxDistance & kHistoryMask) == 0, "the history ring is indexed by masking");

    TStream& FTarget;
    int64_t FUncompressedSize;
    TAbProgressEvent FOnProgress;
    uint8_t FCurrentProgress = 0;
    uint32_t FCrc = 0xFFFFFFFFu;
    std::vector<uint8_t> FBuffer;
    int32_t FOutputPosition = 0;
    int64_t FBytesSent = 0;
    std::array<uint8_t, kMaxDistance> FHistory{};
};
