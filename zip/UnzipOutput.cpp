// Buffered output with CRC, progress and back-references; see UnzipOutput.h.
#include "zip/UnzipOutput.h"

#include "archive/Crc32.h"
#include "archive/Errors.h"
#include "archive/PercentOf.h"

#include <limits>

// Bytes gather in FBuffer until FlushOutput writes them, adds them to the CRC and reports
// progress. CopyMatch goes through PutOutputByte, which keeps the ring and the size limit in step.
TAbUnzipOutput::TAbUnzipOutput(TStream& Target, int64_t UncompressedSize)
    : FTarget(Target), FUncompressedSize(UncompressedSize), FBuffer(kBufferSize) {}

void TAbUnzipOutput::CopyMatch(int32_t Distance, int32_t Length) {
    for (int32_t I = 0; I < Length; ++I) {
        // Worked out anew for each byte, so a match may overlap its own output: distance 1 and
        // length 4 repeat the last byte four times.
        const int64_t From = Produced() - Distance;
        PutOutputByte(From < 0 ? 0 : FHistory[static_cast<uint32_t>(From) & kHistoryMask]);
    }
}

void TAbUnzipOutput::FlushOutput() {
    if (FOutputPosition > 0) {
        FTarget.WriteBuffer(FBuffer.data(), FOutputPosition);
        FBytesSent += FOutputPosition;
        Crc32Update(FCrc, FBuffer.data(), FOutputPosition);
        FOutputPosition = 0;
    }
    int64_t Part = FBytesSent;
    int64_t Whole = FUncompressedSize;
    // Halving both keeps their ratio; a whole of 4294967296 is halved twice.
    while (Whole > std::numeric_limits<int32_t>::max()) {
        Part >>= 1;
        Whole >>= 1;
    }
    const uint8_t Progress = PercentOf(static_cast<int32_t>(Part), static_cast<int32_t>(Whole));
    if (Progress != FCurrentProgress && FOnProgress) {
        // Set before the event, so a flush after an abort does not report the same percentage
        // again.
        FCurrentProgress = Progress;
        bool Abort = false;
        FOnProgress(Progress, Abort);
        if (Abort) throw EAbUserAbort();
    }
}
