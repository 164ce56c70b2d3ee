// The sliding input window of the Deflate encoder: reads the source, keeps the
// last WindowBytes bytes as history, indexes every position in hash chains and
// finds the longest earlier match for the current position.
//
// Positions are offsets in the source counted from where deflating began, held
// as 32-bit values; the buffer holds the bytes from BufferStart on, so moving
// its content (a slide) changes no position and leaves the hash arrays alone.
// Past RebaseAt bytes a slide also takes a multiple of the window size off
// every position held (the hash heads included; the chains hold distances and
// keep their slots), so sources beyond 2 GiB never overflow them; Position()
// and ReadSourceAt() count from the start, modulo 2^32.
// A link to a position before the history start ends a chain walk exactly as an
// empty link would, so slides do not clear old links. Every position is
// inserted once and in order, so the hash is rolled along a run of inserted
// positions and computed from the three bytes where a search starts.
//
// The chain walk is the encoder's hot loop. Each chain slot holds, for its
// position, how far back its first eight chain links lie, less one, in 16-bit
// lanes that stop at 65535 (none, or too far to be followed ever: the walk's
// history test ends there). One load yields eight candidates with no work
// chained from one to the next, and a new slot is the old head's slot moved
// one lane on with the new distance added to every lane, one vector step where
// the processor has them. In a full window the oldest position's slot has just
// been taken by the current position; its distances, counted from the oldest,
// lead before the history start, so the walk ends at the oldest as it should.
// A walk reads only slots of positions this encoder inserted, so the table,
// kept from the thread's last use, is not cleared. SearchMatch runs once per
// searched position and is inlined into the encoder's loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "deflate/ThreadKeptVector.h"
#include "platform/Streams.h"

// A match found by SearchMatch: Length 0 means none.
struct TAbDfMatch {
    int32_t Length = 0;
    int32_t Distance = 0;
    uint8_t Literal = 0;
};

class TAbDfInputWindow {
public:
    // Positions are rebased once the buffer starts RebaseAt bytes in.
    static constexpr int32_t DefaultRebaseAt = 1 << 30;

    TAbDfInputWindow(TStream& Source, bool UseCRC32, bool Deflate64, int32_t ChainLimit, int32_t WindowSize,
                     int64_t SourceSize, int32_t RebaseAt = DefaultRebaseAt);

    void SetProgressStep(std::function<void(int)> Step) { FProgressStep = std::move(Step); }
    void SetChainLimit(int32_t Limit) { FChainLimit = Limit; }

    // Bytes from the current position to the end of what was read, at most 3.
    int LookAheadCount() const {
        const int32_t Left = FLookAheadEnd - FCurrent;
        return Left < 3 ? static_cast<int>(Left) : 3;
    }

    // Inserts the current position into its chain and searches the longest
    // match better than Pending (the length still waiting at the previous position).
    [[gnu::always_inline]] bool SearchMatch(int32_t Sufficient, TAbDfMatch& Match, int32_t Pending);
    // Moves by Count positions, inserting HashCount (Count or Count - 1) of them.
    void Advance(int32_t Count, int32_t HashCount);
    // Moves by one position without inserting it.
    void AdvanceOne() {
        ++FCurrent;
        if (FWindowFull) {
            ++FHistoryStart;
            if (FHistoryStart - FBufferStart >= SlidePoint && FSourceMayHaveMore) Slide();
        } else if (FCurrent - FHistoryStart == FWindowSize) {
            FWindowFull = true;
        }
        if (FProgressStep) {
            ++FBytesUsed;
            ReportProgress();
        }
    }
    // The byte at the current position, moving past it; only for the last bytes.
    uint8_t ReadNextByte();

    int32_t Position() const { return static_cast<int32_t>(static_cast<uint32_t>(FCurrent) + FRebased); }
    uint32_t Checksum() const;
    // Reads Count source bytes at Pos, leaving the source where it was.
    void ReadSourceAt(void* Buffer, int32_t Count, int32_t Pos);

private:
    static constexpr int HashBits = 14;
    static constexpr int32_t HashSize = 1 << HashBits;
    static constexpr int32_t SlidePoint = 16384;
    static constexpr int32_t NoPosition = -1;
    // Room past the buffer's end for word-wide compares that read a little too far.
    static constexpr int32_t Padding = 16;

    const uint8_t* At(int32_t Pos) const { return FBuffer->data() + (Pos - FBufferStart); }
    static uint32_t Hash(const uint8_t* P) {
        return ((static_cast<uint32_t>(P[0]) << 10) ^ (static_cast<uint32_t>(P[1]) << 5) ^ P[2]) &
               (HashSize - 1);
    }
    // The hash of the position after one whose hash is H and whose fourth byte is Next.
    static uint32_t NextHash(uint32_t H, uint8_t Next) { return ((H << 5) ^ Next) & (HashSize - 1); }
    // Inserts the positions From to To - 1.
    void InsertRange(int32_t From, int32_t To);
    struct Slot {
        uint64_t Near; // links 1-4, the first in the low lane
        uint64_t Far;  // links 5-8
    };
    // The slot of a position inserted after the head OldHead.
    static Slot Links(int32_t Pos, int32_t OldHead, const Slot* Chains, int32_t WindowSize) {
        const int32_t Back = Pos - OldHead;
        if (OldHead == NoPosition || Back >= WindowSize) return {~uint64_t{0}, ~uint64_t{0}};
        return Extended(Chains[OldHead & (WindowSize - 1)], Back);
    }
    // The old head's slot seen from a position Back bytes after it.
    static Slot Extended(const Slot& Old, int32_t Back) {
#if defined(__SSE2__)
        const __m128i OldLanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&Old));
        const __m128i Add = _mm_sub_epi16(_mm_set1_epi16(static_cast<int16_t>(Back)), _mm_cvtsi32_si128(1));
        Slot Result;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&Result),
                         _mm_adds_epu16(_mm_slli_si128(OldLanes, 2), Add));
        return Result;
#else
        Slot Result{static_cast<uint64_t>(Back - 1), 0};
        for (int K = 1; K < 8; ++K) {
            const uint64_t Value = std::min<uint64_t>(Lane(Old, K - 1) + static_cast<uint64_t>(Back), 0xFFFF);
            (K < 4 ? Result.Near : Result.Far) |= Value << (16 * (K % 4));
        }
        return Result;
#endif
    }
    // The eight positions the slot of Pos links to, nearest first.
    static void Linked(int32_t Pos, const Slot& Links, int32_t* Positions) {
#if defined(__SSE2__)
        const __m128i Lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&Links));
        const __m128i Start = _mm_set1_epi32(Pos - 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Positions),
                         _mm_sub_epi32(Start, _mm_unpacklo_epi16(Lanes, _mm_setzero_si128())));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Positions + 4),
                         _mm_sub_epi32(Start, _mm_unpackhi_epi16(Lanes, _mm_setzero_si128())));
#else
        for (int K = 0; K < 8; ++K) Positions[K] = Pos - 1 - static_cast<int32_t>(Lane(Links, K));
#endif
    }
    // Lane K of a slot: how far its position's (K + 1)-th link lies back, less one.
    static uint32_t Lane(const Slot& Links, int K) {
        return static_cast<uint32_t>(((K < 4 ? Links.Near : Links.Far) >> (16 * (K % 4))) & 0xFFFF);
    }
    void Refill();
    void Slide();
    void Rebase();
    void ReportProgress();

    TStream& FSource;
    int64_t FSourceOrigin;
    int64_t FSourceSize;
    bool FUseCRC32;
    uint32_t FChecksum;
    std::function<void(int)> FProgressStep;

    int32_t FWindowSize;
    int32_t FWindowMask;
    int32_t FMaxMatch;
    int32_t FChainLimit;

    TAbDfThreadKeptVector<uint8_t, TAbDfInputWindow> FBuffer;
    int32_t FBufferBytes;     // usable size, without the padding
    int32_t FBufferStart = 0; // position of FBuffer[0]
    int32_t FHistoryStart = 0;
    int32_t FCurrent = 0;
    int32_t FLookAheadEnd = 0;
    bool FWindowFull = false;
    bool FSourceMayHaveMore = true;
    int64_t FBytesUsed = 0;
    int32_t FRebaseAt;
    uint32_t FRebased = 0; // taken off the positions so far, modulo 2^32

    TAbDfThreadKeptVector<int32_t, TAbDfInputWindow> FHeads;
    // By position mod WindowBytes: eight links back.
    TAbDfThreadKeptVector<Slot, TAbDfInputWindow> FChains;
};

namespace InputWindowBytes {
inline uint64_t Load64(const uint8_t* P) {
    uint64_t Value;
    std::memcpy(&Value, P, sizeof Value);
    return Value;
}

inline uint32_t Load32(const uint8_t* P) {
    uint32_t Value;
    std::memcpy(&Value, P, sizeof Value);
    return Value;
}

inline uint16_t Load16(const uint8_t* P) {
    uint16_t Value;
    std::memcpy(&Value, P, sizeof Value);
    return Value;
}

// Number of equal leading bytes of A and B, at most Limit. Reads whole words,
// so up to 7 bytes past Limit must be readable.
inline int32_t CommonLength(const uint8_t* A, const uint8_t* B, int32_t Limit) {
    int32_t N = 0;
    while (N < Limit) {
        const uint64_t Diff = Load64(A + N) ^ Load64(B + N);
        if (Diff != 0) {
            N += __builtin_ctzll(Diff) / 8;
            return std::min(N, Limit);
        }
        N += 8;
    }
    return Limit;
}
} // namespace InputWindowBytes

inline bool TAbDfInputWindow::SearchMatch(int32_t Sufficient, TAbDfMatch& Match, int32_t Pending) {
    using namespace InputWindowBytes;
    const uint8_t* Here = At(FCurrent);
    const uint32_t H = Hash(Here);
    const int32_t First = FHeads[H];
    FChains[FCurrent & FWindowMask] = Links(FCurrent, First, FChains->data(), FWindowSize);
    FHeads[H] = FCurrent;
    // The next search is most often one position on: start fetching what it reads first.
    if (const int32_t Next = FHeads[NextHash(H, Here[3])]; Next >= FHistoryStart) {
        __builtin_prefetch(&FChains[Next & FWindowMask]);
        __builtin_prefetch(At(Next));
    }

    Match.Literal = Here[0];
    Match.Length = 0;
    const int32_t Limit = std::min(FLookAheadEnd - FCurrent, FMaxMatch);
    const int32_t Enough = std::min(Sufficient, Limit);

    int32_t Best = 2;
    if (Pending != 0) {
        if (Pending > Limit) return false;
        Best = Pending;
    }
    const int32_t Allowed = Best < Enough ? FChainLimit : FChainLimit / 4;

    const uint16_t Head2 = Load16(Here);
    const uint32_t Here3 = Load32(Here);
    uint16_t Tail2 = Load16(Here + Best - 1);
    const int32_t HistoryStart = FHistoryStart;
    // The first candidate is visited whatever the limit.
    uint32_t Left = static_cast<uint32_t>(std::max(Allowed, 1));
    int32_t Distance = 0;
    // Examines one candidate; false ends the search.
    auto Visit = [&](int32_t Candidate) {
        const uint8_t* There = At(Candidate);
        // Any match longer than best agrees on the first two bytes and on bytes best - 1 and best.
        // With best 2 that is the first three bytes, one load.
        const bool Passes = Best == 2 ? ((Load32(There) ^ Here3) & 0xFFFFFF) == 0
                                      : Load16(There + Best - 1) == Tail2 && Load16(There) == Head2;
        if (Passes) [[unlikely]] {
            const int32_t Length = 2 + CommonLength(Here + 2, There + 2, Limit - 2);
            if (Length > Best) {
                Best = Length;
                Distance = FCurrent - Candidate;
                if (Best >= Enough) return false;
                Tail2 = Load16(Here + Best - 1);
            }
        }
        return --Left != 0;
    };
    if (First >= HistoryStart) {
        int32_t C = First;
        Slot Chain = FChains[C & FWindowMask];
        for (;;) {
            // The slot eight links on is fetched while these eight candidates are compared.
            int32_t N[8];
            Linked(C, Chain, N);
            const int32_t N1 = N[0], N2 = N[1], N3 = N[2], N4 = N[3], N5 = N[4], N6 = N[5], N7 = N[6],
                          N8 = N[7];
            // A chain that ends before N8 would send the load to an unrelated slot, a likely miss.
            const Slot NextChain = FChains[(N8 >= HistoryStart ? N8 : C) & FWindowMask];
            if (!Visit(C) || N1 < HistoryStart || !Visit(N1) || N2 < HistoryStart || !Visit(N2) ||
                N3 < HistoryStart || !Visit(N3) || N4 < HistoryStart || !Visit(N4) || N5 < HistoryStart ||
                !Visit(N5) || N6 < HistoryStart || !Visit(N6) || N7 < HistoryStart || !Visit(N7) ||
                N8 < HistoryStart)
                break;
            C = N8;
            Chain = NextChain;
        }
    }

    if (Best >= 3 && Pending < Best) {
        Match.Length = Best;
        Match.Distance = Distance;
        return true;
    }
    return false;
}
