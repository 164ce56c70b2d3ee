// The input window: buffer management, hash chains and the match search.
#include "deflate/InputWindow.h"

#include <algorithm>
#include <cstring>

#include "archive/Crc32.h"
#include "archive/PercentOf.h"
#include "deflate/Checksums.h"
#include "platform/Exceptions.h"

namespace {

constexpr int32_t kDeflateMaxMatch = 258;
constexpr int32_t kDeflate64MaxMatch = 65536;

} // namespace

TAbDfInputWindow::TAbDfInputWindow(TStream& Source, bool UseCRC32, bool Deflate64, int32_t ChainLimit,
                                   int32_t WindowSize, int32_t SourceSize, int32_t RebaseAt)
    : FSource(Source), FSourceOrigin(Source.Position()), FSourceSize(SourceSize), FUseCRC32(UseCRC32),
      FChecksum(UseCRC32 ? 0xFFFFFFFFu : 1u), FWindowSize(WindowSize), FWindowMask(WindowSize - 1),
      FMaxMatch(Deflate64 ? kDeflate64MaxMatch : kDeflateMaxMatch), FChainLimit(ChainLimit),
      FBufferBytes(WindowSize + 16384 + FMaxMatch), FRebaseAt(RebaseAt) {
    FBuffer->assign(static_cast<std::size_t>(FBufferBytes) + kPadding, 0);
    FHeads->assign(kHashSize, kNone);
    FChains->resize(static_cast<std::size_t>(WindowSize));
    Refill();
}

void TAbDfInputWindow::Refill() {
    int32_t end = FLookAheadEnd - FBufferStart;
    while (end < FBufferBytes) {
        const int32_t got = FSource.Read(FBuffer->data() + end, FBufferBytes - end);
        if (got <= 0) {
            FSourceMayHaveMore = false;
            break;
        }
        if (FUseCRC32)
            Crc32Update(FChecksum, FBuffer->data() + end, got);
        else
            FChecksum = Adler32Update(FChecksum, FBuffer->data() + end, got);
        end += got;
    }
    FLookAheadEnd = FBufferStart + end;
    // Bytes past the end of the source read as zeros.
    if (!FSourceMayHaveMore) std::fill(FBuffer->begin() + end, FBuffer->end(), uint8_t{0});
}

void TAbDfInputWindow::Slide() {
    const int32_t from = FHistoryStart - FBufferStart;
    std::memmove(FBuffer->data(), FBuffer->data() + from,
                 static_cast<std::size_t>(FLookAheadEnd - FHistoryStart));
    FBufferStart = FHistoryStart;
    if (FBufferStart >= FRebaseAt) Rebase();
    Refill();
}

void TAbDfInputWindow::Rebase() {
    // A multiple of the window size keeps each position's chain slot.
    const int32_t delta = FBufferStart & ~FWindowMask;
    for (int32_t& head : *FHeads) head = head >= delta ? head - delta : kNone;
    FBufferStart -= delta;
    FHistoryStart -= delta;
    FCurrent -= delta;
    FLookAheadEnd -= delta;
    FRebased += static_cast<uint32_t>(delta);
}

void TAbDfInputWindow::ReportProgress() {
    if (FBytesUsed % 4096 == 0 && FSourceSize > 0) FProgressStep(RoundedPercent(FBytesUsed, FSourceSize));
}

void TAbDfInputWindow::InsertRange(int32_t From, int32_t To) {
    if (From >= To) return;
    // The tables are written through locals: stores to them could otherwise alias the members.
    int32_t* const heads = FHeads->data();
    Slot* const chains = FChains->data();
    const int32_t window = FWindowSize;
    const uint8_t* p = At(From);
    uint32_t h = Hash(p);
    for (int32_t pos = From; pos < To; ++pos, ++p) {
        chains[pos & (window - 1)] = Links(pos, heads[h], chains, window);
        heads[h] = pos;
        h = NextHash(h, p[3]);
    }
}

void TAbDfInputWindow::Advance(int32_t Count, int32_t HashCount) {
    if (Count > FLookAheadEnd - FCurrent)
        throw EAssertionFailed("TAbDfInputWindow.Advance: seem to be advancing into the unknown");
    if (HashCount != Count && HashCount != Count - 1)
        throw EAssertionFailed("TAbDfInputWindow.Advance: the parameters are plain wrong");

    const int32_t end = FCurrent + Count;
    InsertRange(end - HashCount, end);
    FCurrent = end;

    if (FWindowFull) {
        FHistoryStart += Count;
    } else if (FCurrent - FHistoryStart >= FWindowSize) {
        FWindowFull = true;
        FHistoryStart = FCurrent - FWindowSize;
    }
    if (FProgressStep) {
        FBytesUsed += Count;
        ReportProgress();
    }
    if (FHistoryStart - FBufferStart >= kSlidePoint) Slide();
}

uint8_t TAbDfInputWindow::ReadNextByte() {
    const uint8_t b = *At(FCurrent);
    ++FCurrent;
    return b;
}

uint32_t TAbDfInputWindow::Checksum() const {
    return FUseCRC32 ? ~FChecksum : FChecksum;
}

void TAbDfInputWindow::ReadSourceAt(void* Buffer, int32_t Count, int32_t Pos) {
    const int32_t saved = FSource.Position();
    FSource.Seek(static_cast<int32_t>(static_cast<uint32_t>(FSourceOrigin) + static_cast<uint32_t>(Pos)),
                 soFromBeginning);
    FSource.ReadBuffer(Buffer, Count);
    FSource.Seek(saved, soFromBeginning);
}
