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
// and ReadSourceAt() count from the start, modulo 2^32 like the streams.
// A link to a position before the history start ends a chain walk exactly as an
// empty link would, so slides do not clear old links. Every position is
// inserted once and in order, so the hash of a position is computed directly
// from its three bytes instead of being rolled.
//
// The chain walk is the encoder's hot loop and is bound by the latency of
// following links, so each chain slot holds eight 16-bit distances back: to the
// position's link, from there to the link's own link, and so on (0: none, or
// too far to be followed ever). One load then yields eight candidates, and a new
// slot is the new distance followed by the first seven of the old head's slot.
// In a full window the oldest position's slot has just been taken by the
// current position; its distances, counted from the oldest, lead before the
// history start, so the walk ends at the oldest as it should. A walk reads
// only slots of positions this encoder inserted, so the table, kept from the
// thread's last use, is not cleared.
#pragma once

#include <cstdint>
#include <functional>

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
                     int32_t SourceSize, int32_t RebaseAt = DefaultRebaseAt);

    void SetProgressStep(std::function<void(int)> Step) { FProgressStep = std::move(Step); }
    void SetChainLimit(int32_t Limit) { FChainLimit = Limit; }

    // Bytes from the current position to the end of what was read, at most 3.
    int LookAheadCount() const {
        const int32_t left = FLookAheadEnd - FCurrent;
        return left < 3 ? static_cast<int>(left) : 3;
    }

    // Inserts the current position into its chain and searches the longest
    // match better than Pending (the length still waiting at the previous position).
    bool SearchMatch(int32_t Sufficient, TAbDfMatch& Match, int32_t Pending);
    // Moves by Count positions, inserting HashCount (Count or Count - 1) of them.
    void Advance(int32_t Count, int32_t HashCount);
    // Moves by one position without inserting it.
    void AdvanceOne() {
        ++FCurrent;
        if (FWindowFull) {
            ++FHistoryStart;
            if (FHistoryStart - FBufferStart >= kSlidePoint && FSourceMayHaveMore) Slide();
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
    static constexpr int kHashBits = 14;
    static constexpr int32_t kHashSize = 1 << kHashBits;
    static constexpr int32_t kSlidePoint = 16384;
    static constexpr int32_t kNone = -1;
    // Room past the buffer's end for word-wide compares that read a little too far.
    static constexpr int32_t kPadding = 16;

    const uint8_t* At(int32_t Pos) const { return FBuffer->data() + (Pos - FBufferStart); }
    static uint32_t Hash(const uint8_t* P) {
        return ((static_cast<uint32_t>(P[0]) << 10) ^ (static_cast<uint32_t>(P[1]) << 5) ^ P[2]) &
               (kHashSize - 1);
    }
    void Insert(int32_t Pos) {
        const uint32_t h = Hash(At(Pos));
        FChains[Pos & FWindowMask] = Links(Pos, FHeads[h]);
        FHeads[h] = Pos;
    }
    struct Slot {
        uint64_t Near; // distances 1-4
        uint64_t Far;  // distances 5-8
    };
    // The slot of a position inserted after the head OldHead.
    Slot Links(int32_t Pos, int32_t OldHead) const {
        const int32_t back = Pos - OldHead;
        if (OldHead == kNone || back >= FWindowSize) return {0, 0};
        const Slot& old = FChains[OldHead & FWindowMask];
        return {static_cast<uint64_t>(back) | old.Near << 16, old.Near >> 48 | old.Far << 16};
    }
    // Where the low 16 bits of a chain slot lead back from Pos; none leads before any history.
    static int32_t Earlier(int32_t Pos, uint64_t Links) {
        const int32_t back = static_cast<int32_t>(Links & 0xFFFF);
        return Pos - (back == 0 ? 65536 : back);
    }
    void Refill();
    void Slide();
    void Rebase();
    void ReportProgress();

    TStream& FSource;
    int32_t FSourceOrigin;
    int32_t FSourceSize;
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
    int32_t FBytesUsed = 0;
    int32_t FRebaseAt;
    uint32_t FRebased = 0; // taken off the positions so far, modulo 2^32

    TAbDfThreadKeptVector<int32_t, TAbDfInputWindow> FHeads;
    // By position mod WindowBytes: eight distances back.
    TAbDfThreadKeptVector<Slot, TAbDfInputWindow> FChains;
};
