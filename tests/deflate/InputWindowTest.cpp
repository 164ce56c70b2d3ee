// The input window against a literal reference: the reference keeps positions
// in plain arrays, rolls the hash, clears old links when it slides and compares
// byte by byte, exactly as the procedure reads. Both are driven through the
// encoder's lazy-matching loop in lockstep, and every search must give the
// same match, on the whole corpus and at every level.
#include "deflate/InputWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "deflate/DeflateHelper.h"
#include "deflate/LZStream.h"
#include "tests/support/DeflateCorpus.h"

namespace {

using DeflateCorpus::Bytes;

// Checks TAbDfInputWindow against a slow, plain model of the same match search. ReferenceWindow
// holds absolute source positions in a head table and a chain table, and Lockstep makes the same
// calls on both windows and compares what they return. A search also inserts the current position
// into the hash, so positions have to be inserted once each and in order, or later chains would
// differ. The tokens go into a TAbDfLZStream, whose full signal and literal counts steer the block
// restarts and the change of limits.
class ReferenceWindow {
public:
    ReferenceWindow(const Bytes& Source, bool Deflate64, int32_t ChainLimit, int32_t WindowSize)
        : FSource(Source), FMaxMatch(Deflate64 ? 65536 : 258), FChainLimit(ChainLimit),
          FWindowSize(WindowSize), FBuffer(static_cast<std::size_t>(WindowSize + 16384 + FMaxMatch)),
          FHeads(16384, -1), FChains(static_cast<std::size_t>(WindowSize), -1) {
        Refill();
        // Primes the rolling hash with the first two bytes; Insert(0) then adds the third, so each
        // hash covers the three bytes starting at its position.
        if (FLookAheadEnd >= 2) FHash = ((Byte(0) << 5) ^ Byte(1)) & 0x3FFF;
    }

    void SetChainLimit(int32_t Limit) { FChainLimit = Limit; }
    int LookAheadCount() const { return static_cast<int>(std::min(FLookAheadEnd - FCurrent, 3)); }
    int32_t Position() const { return FCurrent; }

    bool SearchMatch(int32_t Sufficient, TAbDfMatch& Match, int32_t Pending) {
        // Inserting first returns the previous head of this hash, which is the nearest candidate.
        // The literal and a zero length are set before any return, so they hold even when no match
        // is found.
        int32_t c = Insert(FCurrent);
        Match.Literal = static_cast<uint8_t>(Byte(FCurrent));
        Match.Length = 0;
        const int32_t limit = std::min(FLookAheadEnd - FCurrent, FMaxMatch);
        const int32_t sufficient = std::min(Sufficient, limit);
        // Starting at 2 makes 3 the shortest match accepted. A pending match raises the bar to its
        // own length, and one longer than the bytes left cannot be beaten.
        int32_t best = 2;
        if (Pending != 0) {
            if (Pending > limit) return false;
            best = Pending;
        }
        // The chain is cut to a quarter when the pending match already reaches the sufficient
        // length. The count is tested after a candidate has been examined, so an allowance of 0
        // still tries one.
        const int32_t allowed = best < sufficient ? FChainLimit : FChainLimit / 4;
        int32_t distance = 0;
        int32_t count = 0;
        while (c != -1 && c >= FHistoryStart && c < FCurrent) {
            // Cheap filter: a candidate can beat best only if it also agrees at offset best. The
            // full comparison below is still needed, since different bytes can share a hash.
            if (Byte(c) == Byte(FCurrent) && Byte(c + 1) == Byte(FCurrent + 1) &&
                Byte(c + best - 1) == Byte(FCurrent + best - 1) && Byte(c + best) == Byte(FCurrent + best)) {
                int32_t length = 2;
                while (length < limit && Byte(c + length) == Byte(FCurrent + length)) ++length;
                // The strict comparison keeps the nearest of equally long matches, because the
                // chain runs from newer to older positions.
                if (length > best) {
                    best = length;
                    distance = FCurrent - c;
                    if (best >= sufficient) break;
                }
            }
            if (++count >= allowed) break;
            // A candidate exactly one window back shares its slot with the current position, which
            // Insert has just overwritten. The walk then returns to the first candidate and goes
            // on until the count ends it, without changing the match.
            c = FChains[c % FWindowSize];
        }
        // With a pending length of 5 and nothing longer found, best is still 5 and the search
        // reports no match; Match.Distance is then left untouched.
        if (best >= 3 && Pending < best) {
            Match.Length = best;
            Match.Distance = distance;
            return true;
        }
        return false;
    }

    void Advance(int32_t Count, int32_t HashCount) {
        // Inserts the last HashCount of the Count positions, leaving out leading ones that a
        // search has already inserted.
        for (int32_t i = Count - HashCount; i < Count; ++i) Insert(FCurrent + i);
        FCurrent += Count;
        if (FFull)
            FHistoryStart += Count;
        else if (FCurrent - FHistoryStart >= FWindowSize) {
            FFull = true;
            // A long step can overshoot the window size, so the start is counted back from the
            // current position: with a window of 1024, going from 1000 to 1100 gives 76.
            FHistoryStart = FCurrent - FWindowSize;
        }
        if (FHistoryStart - FBufferStart >= 16384) Slide();
    }

    void AdvanceOne() {
        ++FCurrent;
        if (FFull) {
            ++FHistoryStart;
            // Once Refill has found nothing more to load, single steps no longer slide; Advance
            // slides regardless.
            if (FHistoryStart - FBufferStart >= 16384 && FSourceMayHaveMore) Slide();
        } else if (FCurrent - FHistoryStart == FWindowSize) {
            FFull = true;
        }
    }

    // Moves on without hashing or updating the history, so it suits the tail, where no further
    // search follows.
    uint8_t ReadNextByte() { return static_cast<uint8_t>(Byte(FCurrent++)); }

private:
    // Bytes past the end of the source read as 0.
    uint32_t Byte(int32_t Pos) const {
        return Pos < FLookAheadEnd ? FBuffer[static_cast<std::size_t>(Pos - FBufferStart)] : 0;
    }
    int32_t Insert(int32_t Pos) {
        // Three shifts of 5 push a byte out of the 14-bit mask, so the hash depends on the last
        // three bytes alone, provided positions are inserted consecutively.
        FHash = ((FHash << 5) ^ Byte(Pos + 2)) & 0x3FFF;
        const int32_t old = FHeads[FHash];
        FChains[Pos % FWindowSize] = old;
        FHeads[FHash] = Pos;
        return old;
    }
    void Refill() {
        const int32_t room = static_cast<int32_t>(FBuffer.size()) - (FLookAheadEnd - FBufferStart);
        // Positions are absolute, so FLookAheadEnd is also the offset of the next source byte to
        // load.
        const int32_t count = std::min(room, static_cast<int32_t>(FSource.size()) - FLookAheadEnd);
        if (count <= 0) {
            FSourceMayHaveMore = false;
            return;
        }
        std::memcpy(FBuffer.data() + (FLookAheadEnd - FBufferStart), FSource.data() + FLookAheadEnd,
                    static_cast<std::size_t>(count));
        FLookAheadEnd += count;
    }
    void Slide() {
        // The regions can overlap, hence memmove. It has to run before FBufferStart changes, as
        // the offset is taken from the old start.
        std::memmove(FBuffer.data(), FBuffer.data() + (FHistoryStart - FBufferStart),
                     static_cast<std::size_t>(FLookAheadEnd - FHistoryStart));
        FBufferStart = FHistoryStart;
        // Links to positions that have left the history become -1, which ends a chain walk.
        for (auto& h : FHeads)
            if (h < FHistoryStart) h = -1;
        for (auto& c : FChains)
            if (c < FHistoryStart) c = -1;
        Refill();
    }

    // Held by reference, so the source must outlive the window.
    const Bytes& FSource;
    int32_t FMaxMatch;
    int32_t FChainLimit;
    int32_t FWindowSize;
    std::vector<uint8_t> FBuffer;
    // FHeads gives the newest position for each hash; FChains, indexed by position modulo the
    // window size, gives the one before it with the same hash.
    std::vector<int32_t> FHeads;
    std::vector<int32_t> FChains;
    uint32_t FHash = 0;
    // Absolute source positions, kept in the order buffer start, history start, current,
    // look-ahead end.
    int32_t FBufferStart = 0;
    int32_t FHistoryStart = 0;
    int32_t FCurrent = 0;
    int32_t FLookAheadEnd = 0;
    bool FFull = false;
    bool FSourceMayHaveMore = true;
};

struct Level {
    char Letter;
    bool Deflate64;
    int32_t WindowSize = 0; // 0: the format's
    int32_t ChainLimit = 0; // 0: the level's
    int32_t RebaseAt = TAbDfInputWindow::DefaultRebaseAt;
};

// Runs the lazy-matching loop on both windows, stopping at the first difference.
void Lockstep(const Bytes& Data, Level L) {
    TAbDeflateHelper helper;
    helper.SetLevelLetter('0');
    helper.SetLevelLetter(L.Letter);
    // A lazy limit of 0 makes every match qualify at once, so levels without lazy matching run
    // through the same loop.
    if ((helper.Options() & dfoLazyMatch) == 0) helper.SetLazyLimit(0);
    const int32_t chainLimit = L.ChainLimit != 0 ? L.ChainLimit : helper.ChainLimit();
    const int32_t windowSize = L.WindowSize != 0 ? L.WindowSize : L.Deflate64 ? 65536 : 32768;
    TMemoryStream source;
    if (!Data.empty()) source.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
    source.SetPosition(0);
    TAbDfInputWindow window(source, true, L.Deflate64, chainLimit, windowSize, 0, L.RebaseAt);
    ReferenceWindow reference(Data, L.Deflate64, chainLimit, windowSize);
    TAbDfLZStream block(window, L.Deflate64);

    TAbDfMatch pending;
    bool full = false;
    bool adaptive = true;
    while (window.LookAheadCount() == 3) {
        ASSERT_EQ(reference.LookAheadCount(), 3);
        ASSERT_EQ(reference.Position(), window.Position());
        // Tried once, when the tokens cover exactly 1024 bytes. At level 'n', if no literal 0 has
        // been put by then, the limits double, and both windows must get the new chain limit
        // together.
        if (adaptive && block.CoveredBytes() == 1024) {
            adaptive = false;
            if (helper.LevelLetter() == 'n' && block.LitLenFrequencies()[0] == 0) {
                helper.SetSufficientLength(helper.SufficientLength() * 2);
                helper.SetLazyLimit(helper.LazyLimit() * 2);
                helper.SetChainLimit(helper.ChainLimit() * 2);
                window.SetChainLimit(helper.ChainLimit());
                reference.SetChainLimit(helper.ChainLimit());
            }
        }
        if (full) {
            // A pending match began one byte back and is not in the block yet, so the new block
            // has to start there.
            block.Restart(pending.Length != 0 ? window.Position() - 1 : window.Position());
            full = false;
        }
        TAbDfMatch found;
        TAbDfMatch expected;
        window.SearchMatch(helper.SufficientLength(), found, pending.Length);
        reference.SearchMatch(helper.SufficientLength(), expected, pending.Length);
        ASSERT_EQ(found.Length, expected.Length) << "at " << window.Position();
        ASSERT_EQ(found.Literal, expected.Literal) << "at " << window.Position();
        if (expected.Length != 0) {
            ASSERT_EQ(found.Distance, expected.Distance) << "at " << window.Position();
        }
        // Dropped after the comparison, so the windows are still checked on these short, distant
        // matches.
        if (found.Length == 3 && found.Distance > 4096) found.Length = 0;

        if (found.Length != 0) {
            // The new match is longer than the pending one, whose first byte is therefore put as a
            // literal.
            if (pending.Length != 0) full = block.PutLiteral(pending.Literal);
            pending = found;
            window.AdvanceOne();
            reference.AdvanceOne();
            if (pending.Length >= helper.LazyLimit()) {
                full = block.PutMatch(pending.Length, pending.Distance);
                // For a length of 5 found at 100, the window stands at 101: this inserts 101 to
                // 104 and stops at 105.
                window.Advance(pending.Length - 1, pending.Length - 1);
                reference.Advance(pending.Length - 1, pending.Length - 1);
                pending.Length = 0;
            }
        } else {
            if (pending.Length != 0) {
                full = block.PutMatch(pending.Length, pending.Distance);
                // Here the failed search has already inserted 101, so for the same match just 102
                // to 104 are inserted.
                window.Advance(pending.Length - 1, pending.Length - 2);
                reference.Advance(pending.Length - 1, pending.Length - 2);
            } else {
                full = block.PutLiteral(found.Literal);
                window.AdvanceOne();
                reference.AdvanceOne();
            }
            pending.Length = 0;
        }
    }
    ASSERT_EQ(reference.LookAheadCount(), window.LookAheadCount());
    // A match still pending here covers all the remaining bytes, so the tail is read just when
    // there is none.
    while (pending.Length == 0 && window.LookAheadCount() > 0)
        ASSERT_EQ(window.ReadNextByte(), reference.ReadNextByte());
}

TEST(InputWindow, MatchesTheLiteralProcedure) {
    auto inputs = DeflateCorpus::Corpus(false);
    inputs.push_back(
        {"text past the slides", DeflateCorpus::FromText(DeflateCorpus::EnglishText(1200000, 51))});
    // Small windows make the oldest position a candidate often; a chain limit of 1 leaves a quarter of 0.
    // Rebasing every few slides stands in for the rebase that sources past 2 GiB need.
    const Level levels[] = {{'n', false},
                            {'x', false},
                            {'f', false},
                            {'s', false},
                            {'n', true},
                            {'x', true},
                            {'n', false, 1024},
                            {'x', false, 4096},
                            {'f', false, 0, 1},
                            {'n', false, 0, 0, 70000},
                            {'n', true, 0, 0, 200000},
                            {'s', false, 1024, 0, 40000}};
    for (const Level& level : levels) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(1, level.Letter) + (level.Deflate64 ? "64 " : " ") + input.Name);
            // The literal search is slow with the maximum level's long chains: a shorter piece does.
            const std::size_t size =
                level.Letter == 'x' ? std::min<std::size_t>(input.Data.size(), 120000) : input.Data.size();
            // Even the shortened 120000 bytes fill a 32768-byte window and make it slide.
            Lockstep(Bytes(input.Data.begin(), input.Data.begin() + static_cast<std::ptrdiff_t>(size)),
                     level);
        }
    }
}

} // namespace
