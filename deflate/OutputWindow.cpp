// Sliding, flushing and stored-data copies of the output window.
#include "deflate/OutputWindow.h"

#include <algorithm>

namespace {
constexpr int32_t MaxLength = 258;
constexpr int32_t MaxLength64 = 65538;
// The history every distance may reach, and how far a part limit may lie.
constexpr int32_t History = 32768;
constexpr int32_t History64 = 65536;
constexpr int32_t PartLimitCap = 65536;
constexpr int32_t PartLimitCap64 = 98304;
// Bytes gathered beyond the history before they are written.
constexpr int32_t Gathered = 262144;
} // namespace

TAbDfOutputWindow::TAbDfOutputWindow(TStream& Target, bool UseDeflate64, bool UseCRC32, int32_t PartSize,
                                     bool TestOnly)
    : FChecksum(UseCRC32), FTarget(Target), FTestOnly(TestOnly) {
    FHistory = UseDeflate64 ? History64 : History;
    // The space past the write point takes the longest match started one byte before it, plus the
    // overrun of CopyMatch's word stores.
    const int32_t Size = FHistory + Gathered + (UseDeflate64 ? MaxLength64 : MaxLength) + CopySlack;
    FBuffer = std::make_unique_for_overwrite<uint8_t[]>(Size);
    FStart = FCurrent = FBuffer.get();
    FWritePoint = FStart + FHistory + Gathered;
    // Both caps lie below the write point (65536 against 294912, 98304 against 327680), so a part
    // limit, when set, is the earlier one. Zero or less means no part limit.
    PartSize = std::clamp(PartSize, 0, UseDeflate64 ? PartLimitCap64 : PartLimitCap);
    FPartLimit = PartSize > 0 ? FStart + PartSize : nullptr;
    FLimit = FPartLimit != nullptr ? FPartLimit : FWritePoint;
}

TAbDfOutputWindow::~TAbDfOutputWindow() {
    try {
        Flush();
    } catch (const Exception&) {
        // Only reached while another failure unwinds; that one is reported.
    }
}

void TAbDfOutputWindow::PassLimit() {
    if (FPartLimit != nullptr && FCurrent >= FPartLimit) throw EAbPartSizedInflate();
    while (FCurrent >= FWritePoint) Slide();
}

void TAbDfOutputWindow::Emit(const uint8_t* Bytes, int32_t Count) {
    FChecksum.Update(Bytes, Count);
    if (FTestOnly)
        FBytesFlushed += Count;
    else
        FTarget.WriteBuffer(Bytes, Count);
}

void TAbDfOutputWindow::Slide() {
    // Callers slide only at or past the write point, so Out is at least 262144. With 295000 bytes
    // held and a 32768-byte history, 262232 go out. They must be emitted before the move
    // overwrites them.
    const int32_t Out = static_cast<int32_t>(FCurrent - FStart) - FHistory;
    Emit(FStart, Out);
    std::memmove(FStart, FStart + Out, FHistory);
    FCurrent -= Out;
}

void TAbDfOutputWindow::Flush() {
    const int32_t Buffered = static_cast<int32_t>(FCurrent - FStart);
    // Reset before Emit, so that if the target throws, the destructor's Flush does not send the
    // same bytes again.
    FCurrent = FStart;
    if (Buffered > 0) Emit(FStart, Buffered);
}

void TAbDfOutputWindow::AddBuffer(const uint8_t* Buffer, int32_t Count) {
    while (FCurrent >= FWritePoint) Slide();
    while (Count > 0) {
        // N is at least 1, since the slides before the loop and at its end keep FCurrent below the
        // write point.
        const int32_t N = std::min(Count, static_cast<int32_t>(FWritePoint - FCurrent));
        std::memcpy(FCurrent, Buffer, N);
        FCurrent += N;
        Buffer += N;
        Count -= N;
        while (FCurrent >= FWritePoint) Slide();
    }
}

int64_t TAbDfOutputWindow::Position() {
    const int64_t Buffered = FCurrent - FStart;
    // FBytesFlushed grows only in test mode; otherwise the target's own position is the base.
    return (FTestOnly ? FBytesFlushed : FTarget.Position()) + Buffered;
}

uint32_t TAbDfOutputWindow::Checksum() {
    // Flushing also gives up the history, so later matches could not reach back past this call.
    Flush();
    return FChecksum.Value();
}
