// The input window: buffer management, hash chains and the match search.
#include "deflate/InputWindow.h"

#include <algorithm>
#include <cstring>

#include "archive/Crc32.h"
#include "deflate/Checksums.h"
#include "platform/Exceptions.h"

namespace {

constexpr int32_t kDeflateMaxMatch = 258;
constexpr int32_t kDeflate64MaxMatch = 65536;

uint64_t Load64(const uint8_t* P) {
    uint64_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

uint32_t Load32(const uint8_t* P) {
    uint32_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

uint16_t Load16(const uint8_t* P) {
    uint16_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

// Number of equal leading bytes of A and B, at most Limit. Reads whole words,
// so up to 7 bytes past Limit must be readable.
int32_t CommonLength(const uint8_t* A, const uint8_t* B, int32_t Limit) {
    int32_t n = 0;
    while (n < Limit) {
        const uint64_t diff = Load64(A + n) ^ Load64(B + n);
        if (diff != 0) {
            n += __builtin_ctzll(diff) / 8;
            return std::min(n, Limit);
        }
        n += 8;
    }
    return Limit;
}

// The integer nearest to Part * 100 / Whole, ties to even.
int RoundedPercent(int64_t Part, int64_t Whole) {
    const int64_t num = Part * 100;
    int64_t q = num / Whole;
    const int64_t twice = 2 * (num % Whole);
    if (twice > Whole || (twice == Whole && (q & 1) != 0)) ++q;
    return static_cast<int>(q);
}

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

void TAbDfInputWindow::Advance(int32_t Count, int32_t HashCount) {
    if (Count > FLookAheadEnd - FCurrent)
        throw EAssertionFailed("TAbDfInputWindow.Advance: seem to be advancing into the unknown");
    if (HashCount != Count && HashCount != Count - 1)
        throw EAssertionFailed("TAbDfInputWindow.Advance: the parameters are plain wrong");

    const int32_t end = FCurrent + Count;
    for (int32_t pos = end - HashCount; pos < end; ++pos) Insert(pos);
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

bool TAbDfInputWindow::SearchMatch(int32_t Sufficient, TAbDfMatch& Match, int32_t Pending) {
    const uint8_t* here = At(FCurrent);
    const uint32_t h = Hash(here);
    const int32_t candidate = FHeads[h];
    FChains[FCurrent & FWindowMask] = Links(FCurrent, candidate);
    FHeads[h] = FCurrent;
    // The next search is most often one position on: start fetching what it reads first.
    if (const int32_t next = FHeads[Hash(here + 1)]; next >= FHistoryStart) {
        __builtin_prefetch(&FChains[next & FWindowMask]);
        __builtin_prefetch(At(next));
    }

    Match.Literal = here[0];
    Match.Length = 0;
    const int32_t limit = std::min(FLookAheadEnd - FCurrent, FMaxMatch);
    const int32_t sufficient = std::min(Sufficient, limit);

    int32_t best = 2;
    if (Pending != 0) {
        if (Pending > limit) return false;
        best = Pending;
    }
    const int32_t allowed = best < sufficient ? FChainLimit : FChainLimit / 4;

    const uint16_t head2 = Load16(here);
    const uint32_t here3 = Load32(here);
    uint16_t tail2 = Load16(here + best - 1);
    const int32_t historyStart = FHistoryStart;
    // The first candidate is visited whatever the limit.
    uint32_t left = static_cast<uint32_t>(std::max(allowed, 1));
    int32_t distance = 0;
    // Examines one candidate; false ends the search.
    auto visit = [&](int32_t Candidate) {
        const uint8_t* there = At(Candidate);
        // Any match longer than best agrees on the first two bytes and on bytes best - 1 and best.
        // With best 2 that is the first three bytes, one load.
        const bool passes = best == 2 ? ((Load32(there) ^ here3) & 0xFFFFFF) == 0
                                      : Load16(there + best - 1) == tail2 && Load16(there) == head2;
        if (passes) [[unlikely]] {
            const int32_t length = 2 + CommonLength(here + 2, there + 2, limit - 2);
            if (length > best) {
                best = length;
                distance = FCurrent - Candidate;
                if (best >= sufficient) return false;
                tail2 = Load16(here + best - 1);
            }
        }
        return --left != 0;
    };
    if (candidate >= historyStart) {
        int32_t c = candidate;
        Slot links = FChains[c & FWindowMask];
        for (;;) {
            // The slot eight links on is fetched while these eight candidates are compared.
            const int32_t n1 = Earlier(c, links.Near), n2 = Earlier(n1, links.Near >> 16),
                          n3 = Earlier(n2, links.Near >> 32), n4 = Earlier(n3, links.Near >> 48),
                          n5 = Earlier(n4, links.Far), n6 = Earlier(n5, links.Far >> 16),
                          n7 = Earlier(n6, links.Far >> 32), n8 = Earlier(n7, links.Far >> 48);
            // A chain that ends before n8 would send the load to an unrelated slot, a likely miss.
            const Slot nextLinks = FChains[(n8 >= historyStart ? n8 : c) & FWindowMask];
            if (!visit(c) || n1 < historyStart || !visit(n1) || n2 < historyStart || !visit(n2) ||
                n3 < historyStart || !visit(n3) || n4 < historyStart || !visit(n4) || n5 < historyStart ||
                !visit(n5) || n6 < historyStart || !visit(n6) || n7 < historyStart || !visit(n7) ||
                n8 < historyStart)
                break;
            c = n8;
            links = nextLinks;
        }
    }

    if (best >= 3 && Pending < best) {
        Match.Length = best;
        Match.Distance = distance;
        return true;
    }
    return false;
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
