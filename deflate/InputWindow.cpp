// The input window: buffer management, hash chains and the match search.
#include "deflate/InputWindow.h"

#include <algorithm>
#include <cstring>

#include "archive/Crc32.h"
#include "archive/PercentOf.h"
#include "deflate/Checksums.h"
#include "platform/Exceptions.h"

namespace {

constexpr int32_t DeflateMaxMatch = 258;
constexpr int32_t Deflate64MaxMatch = 65536;

} // namespace

// WindowSize must be a power of two, since positions are masked with WindowSize - 1. The buffer
// has room for the history, the 16384 bytes it may advance before a slide, and one longest match:
// 32768 + 16384 + 258 = 49410 bytes leave a full match ahead right up to the slide.
TAbDfInputWindow::TAbDfInputWindow(TStream& Source, bool UseCRC32, bool Deflate64, int32_t ChainLimit,
                                   int32_t WindowSize, int64_t SourceSize, int32_t RebaseAt)
    : FSource(Source), FSourceOrigin(Source.Position()), FSourceSize(SourceSize), FUseCRC32(UseCRC32),
      FChecksum(UseCRC32 ? 0xFFFFFFFFu : 1u), FWindowSize(WindowSize), FWindowMask(WindowSize - 1),
      FMaxMatch(Deflate64 ? Deflate64MaxMatch : DeflateMaxMatch), FChainLimit(ChainLimit),
      FBufferBytes(WindowSize + 16384 + FMaxMatch), FRebaseAt(RebaseAt) {
    FBuffer->assign(static_cast<std::size_t>(FBufferBytes) + Padding, 0);
    // Heads must start empty: the chain slots are not cleared, and only a head leads a search into
    // them.
    FHeads->assign(HashSize, NoPosition);
    FChains->resize(static_cast<std::size_t>(WindowSize));
    Refill();
}

void TAbDfInputWindow::Refill() {
    int32_t End = FLookAheadEnd - FBufferStart;
    while (End < FBufferBytes) {
        const int32_t Got = FSource.Read(FBuffer->data() + End, FBufferBytes - End);
        if (Got <= 0) {
            FSourceMayHaveMore = false;
            break;
        }
        // Summing bytes as they are read counts each one once, however often slides move it.
        if (FUseCRC32)
            Crc32Update(FChecksum, FBuffer->data() + End, Got);
        else
            FChecksum = Adler32Update(FChecksum, FBuffer->data() + End, Got);
        End += Got;
    }
    FLookAheadEnd = FBufferStart + End;
    // Bytes past the end of the source read as zeros.
    if (!FSourceMayHaveMore) std::fill(FBuffer->begin() + End, FBuffer->end(), uint8_t{0});
}

void TAbDfInputWindow::Slide() {
    const int32_t From = FHistoryStart - FBufferStart;
    // The kept bytes may overlap their new place, hence memmove.
    std::memmove(FBuffer->data(), FBuffer->data() + From,
                 static_cast<std::size_t>(FLookAheadEnd - FHistoryStart));
    FBufferStart = FHistoryStart;
    if (FBufferStart >= FRebaseAt) Rebase();
    Refill();
}

void TAbDfInputWindow::Rebase() {
    // A multiple of the window size keeps each position's chain slot.
    const int32_t Delta = FBufferStart & ~FWindowMask;
    // A head below Delta lies before the history start, which equals the buffer start here, so
    // dropping it loses no usable match.
    for (int32_t& Head : *FHeads) Head = Head >= Delta ? Head - Delta : NoPosition;
    FBufferStart -= Delta;
    FHistoryStart -= Delta;
    FCurrent -= Delta;
    FLookAheadEnd -= Delta;
    FRebased += static_cast<uint32_t>(Delta);
}

void TAbDfInputWindow::ReportProgress() {
    if (FBytesUsed % 4096 == 0 && FSourceSize > 0) FProgressStep(RoundedPercent(FBytesUsed, FSourceSize));
}

void TAbDfInputWindow::InsertRange(int32_t From, int32_t To) {
    if (From >= To) return;
    // The tables are written through locals: stores to them could otherwise alias the members.
    int32_t* const Heads = FHeads->data();
    Slot* const Chains = FChains->data();
    const int32_t Window = FWindowSize;
    const uint8_t* P = At(From);
    // Rolling works because two more shifts by 5 push a byte from bit 10 or lower past the 14 hash
    // bits. P[3] is read even after the last insertion, so three bytes past the range must be
    // readable.
    uint32_t H = Hash(P);
    for (int32_t Pos = From; Pos < To; ++Pos, ++P) {
        // The slot is built from the old head, so it must be written before the head is replaced.
        Chains[Pos & (Window - 1)] = Links(Pos, Heads[H], Chains, Window);
        Heads[H] = Pos;
        H = NextHash(H, P[3]);
    }
}

void TAbDfInputWindow::Advance(int32_t Count, int32_t HashCount) {
    if (Count > FLookAheadEnd - FCurrent)
        throw EAssertionFailed("TAbDfInputWindow.Advance: seem to be advancing into the unknown");
    if (HashCount != Count && HashCount != Count - 1)
        throw EAssertionFailed("TAbDfInputWindow.Advance: the parameters are plain wrong");

    const int32_t End = FCurrent + Count;
    // With Count - 1 the current position is skipped because SearchMatch has already inserted it:
    // from 100, Count 5 and HashCount 4 insert 101 to 104.
    InsertRange(End - HashCount, End);
    FCurrent = End;

    if (FWindowFull) {
        FHistoryStart += Count;
    } else if (FCurrent - FHistoryStart >= FWindowSize) {
        FWindowFull = true;
        // A match can overshoot the window size: with 32768, moving from 32760 by 20 puts the
        // history start at 12.
        FHistoryStart = FCurrent - FWindowSize;
    }
    if (FProgressStep) {
        FBytesUsed += Count;
        ReportProgress();
    }
    if (FHistoryStart - FBufferStart >= SlidePoint) Slide();
}

uint8_t TAbDfInputWindow::ReadNextByte() {
    const uint8_t Byte = *At(FCurrent);
    ++FCurrent;
    return Byte;
}

uint32_t TAbDfInputWindow::Checksum() const {
    // CRC-32 starts from all ones and is inverted at the end; Adler-32 starts at 1 and needs no
    // last step.
    return FUseCRC32 ? ~FChecksum : FChecksum;
}

void TAbDfInputWindow::ReadSourceAt(void* Buffer, int32_t Count, int32_t Pos) {
    const int64_t Saved = FSource.Position();
    // Pos counts modulo 2^32 and lies within the window behind the read
    // position: the nearest source position with its low 32 bits.
    const auto Back = static_cast<int32_t>(static_cast<uint32_t>(FSourceOrigin) + static_cast<uint32_t>(Pos) -
                                           static_cast<uint32_t>(Saved));
    // The signed difference survives the wrap: with origin 0, Saved 2^32 + 100 and Pos 0xFFFFFFCE,
    // Back is -150, giving 2^32 - 50.
    FSource.Seek(Saved + Back, soFromBeginning);
    FSource.ReadBuffer(Buffer, Count);
    // Refill reads on from the source's own position, so it must be put back.
    FSource.Seek(Saved, soFromBeginning);
}
