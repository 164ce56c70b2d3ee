// PPMd variant I: contexts of up to MaxOrder previous bytes, each with its
// symbols and their counts, escapes to shorter contexts with the counts of
// symbols already refused masked out, secondary escape estimation (SEE) for
// contexts left after an escape, and a probability table for contexts with a
// single symbol. The range coder is the carry-less kind that shrinks the range
// where its low end would need a carry.
//
// Records live in the model memory (PpmdMemory.h), not as C++ objects: a
// context is one unit (symbol count less one, flags, total count, symbol
// list, shorter context; a context with one symbol keeps it inline), a symbol
// is six bytes (byte, count, successor). A successor points into the text
// until a context is built for it. The flags feed the SEE and binary tables:
// 0x10 the byte before the context is 0x40 or above, 0x08 one of its symbols
// is, 0x04 its counts have been halved. Every rule here, down to the rounding
// of a count, is the encoder's, or the bytes that follow decode differently.
#include "zip/methods/PpmdModel.h"

#include "zip/methods/PpmdMemory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A hit in a symbol list adds 4 before the count is tested against this, so a count of 124 can
// reach 128 and still fits its byte when Halve cuts it.
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScaleBits = kIntBits + kPeriodBits;
constexpr unsigned kBinScale = 1u << kBinScaleBits;
// Normalize shifts a byte out once Low and Low + Range agree in their top eight bits, and forces
// the matter when they differ while Range has fallen below kBot.
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
// Deeper than this, a cut-off keeps a context with one symbol only when its
// successor survives.
constexpr unsigned kKeptOrder = 9;

constexpr std::array<uint16_t, 8> kBinaryEscapeStart{0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                                     0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by the top four bits of a 14-bit probability: the less likely the single symbol was, the
// larger the escape count. A probability of 9000 gives 9000 >> 10 = 8, hence 4.
constexpr std::array<uint8_t, 16> kEscapeOfProb{25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The rows of the SEE and binary tables for a count: one row for each count
// up to 4, then rows for ever longer runs of counts (1, 2, 3, ...).
// SuffixClass sorts the shorter context's symbol count into four classes.
struct TTables {
    // The highest index used is 257, from N + 2 with N = 255 in StartAfresh. It maps to row 26,
    // which less 3 is the last of the 24 rows of See.
    std::array<uint8_t, 260> CountRow{};
    // The classes are even so that LastHit can be added as the lowest bit of the column. The index
    // is a symbol count less one: 0 means one symbol, 2 to 10 means three to eleven.
    std::array<uint8_t, 256> SuffixClass{};

    TTables() {
        SuffixClass[0] = 0;
        SuffixClass[1] = 2;
        std::fill(SuffixClass.begin() + 2, SuffixClass.begin() + 11, 4);
        std::fill(SuffixClass.begin() + 11, SuffixClass.end(), 6);
        unsigned I = 0;
        for (; I < 5; ++I) CountRow[I] = static_cast<uint8_t>(I);
        // K counts down the entries left in row M, and each new row is one entry longer: index 5
        // gets row 5, indexes 6 and 7 row 6, indexes 8 to 10 row 7. Index 195 falls in row 24 and
        // index 215 in row 25.
        for (unsigned M = I, K = 1; I < CountRow.size(); ++I) {
            CountRow[I] = static_cast<uint8_t>(M);
            if (--K == 0) K = ++M - 4;
        }
    }
};

// Built on the first call and shared by all decoders; nothing writes to it afterwards.
const TTables& Tables() {
    static const TTables T;
    return T;
}

// An adaptive escape count. Sum holds about 2^Shift times the estimate; Mean takes one share out,
// and an escape puts the actual frequency total back in, so Sum follows a moving average. Count is
// the number of hits left before the average is made slower.
struct TSee {
    uint16_t Sum = 0;
    uint8_t Shift = 0;
    uint8_t Count = 0;

    // Not a plain getter: it removes the share it returns, so it must run once for each symbol
    // coded with this record. With Sum 56 and Shift 3 it returns 7 and leaves 49. A result of 0
    // becomes 1, or an escape would have no width in the range.
    unsigned Mean() {
        const unsigned R = Sum >> Shift;
        Sum = static_cast<uint16_t>(Sum - R);
        return R + (R == 0);
    }
    // Called when a symbol was found, not on an escape. Doubling Sum while raising Shift keeps the
    // estimate but makes later changes weigh half as much. From Shift 3 the next Count is 3 << 3 =
    // 24, and the last one, 3 << 6 = 192, still fits a byte.
    void Update() {
        if (Shift < kPeriodBits && --Count == 0) {
            Sum = static_cast<uint16_t>(Sum << 1);
            Count = static_cast<uint8_t>(3u << Shift++);
        }
    }
};

} // namespace

// The model and its range decoder, on top of the memory it allocates from. DecodeSymbol narrows
// the range with Threshold and Decode, sets Hit to the symbol found and raises its count; Advance
// or Learn then moves Context and Longest to the context for the next symbol. When an allocation
// fails on the way, MemoryFull rebuilds or trims the model and leaves both at a valid context.
struct TPpmdDecoder::TModel : TPpmdMemory {
    TModel(unsigned Order, uint32_t MemorySize, TPpmdRestore Method, TPpmdByteSource& In)
        : TPpmdMemory(MemorySize), Source(In), MaxOrder(Order), Restore(Method) {
        // A Shift of kPeriodBits makes Update do nothing, so this record stays fixed in scale when
        // it stands in for the order-0 context.
        RootSee.Shift = kPeriodBits;
        RootSee.Count = 64;
        StartAfresh();
        // The first four bytes fill Code, most significant first; later ones enter one at a time
        // in Normalize.
        for (int I = 0; I < 4; ++I) Code = (Code << 8) | Source.Next();
    }

    // The model.
    void StartAfresh() {
        ResetMemory();
        OrderDrop = MaxOrder;
        // Negative on purpose, as BinaryProbability looks at the sign. With order 6 it starts at
        // -7, so seven hits in a row are needed before it reaches 0.
        HitRun = HitRunStart = -static_cast<int32_t>(std::min(MaxOrder, 12u)) - 1;
        LastHit = 0;

        // The order-0 context takes the top unit of the gap, and its 256 symbols of 6 bytes take
        // 1536 bytes, or 128 units, from the bottom. It has no shorter context, which is how the
        // other methods recognise the end of the chain.
        Context = Longest = GapHigh -= kUnitSize;
        SetShorter(Context, 0);
        LastSymbol(Context) = 255;
        Flags(Context) = 0;
        // One for each symbol plus one for the escape, which from this context means the end mark.
        SetTotalFreq(Context, 256 + 1);
        Hit = GapLow;
        SetSymbols(Context, GapLow);
        GapLow += BytesOf(256 / 2);
        for (unsigned I = 0; I < 256; ++I) {
            const uint32_t S = Hit + I * kStateSize;
            Symbol(S) = static_cast<uint8_t>(I);
            Freq(S) = 1;
            SetSuccessor(S, 0);
        }
        // A row of either table starts from the estimate for the highest
        // count it stands for.
        const TTables& T = Tables();
        // The loop rewrites a row for every count that maps to it, so the last write stays. Row 6
        // covers indexes 6 and 7 and ends up with the start value divided by 9. It stops at index
        // 215, the first of row 25, one past the table.
        for (unsigned I = 0; T.CountRow[I] < 25; ++I)
            for (unsigned K = 0; K < 8; ++K) {
                const auto Val = static_cast<uint16_t>(kBinScale - kBinaryEscapeStart[K] / (I + 2));
                // The eight columns K cover the suffix class and LastHit; the steps of 8 repeat
                // them for each mix of the flags and the hit-run bit.
                for (unsigned M = 0; M < 64; M += 8) BinaryProb[T.CountRow[I]][K + M] = Val;
            }
        for (unsigned N = 1; N < 256; ++N)
            for (TSee& S : See[T.CountRow[N + 2] - 3u]) {
                S.Shift = kPeriodBits - 4;
                // The starting estimate is 2N + 5, scaled by 2^3. For N = 1 that is 7, stored as
                // 56.
                S.Sum = static_cast<uint16_t>((2 * N + 5) << S.Shift);
                S.Count = 7;
            }
    }

    // Recounts a context's symbols (halving them when Scale is 1) after its
    // list shrank from OldUnits.
    void Recount(uint32_t C, unsigned OldUnits, unsigned Scale) {
        // LastSymbol must already hold the new count less one, and at least two symbols must
        // remain, or the countdown below would wrap. Two symbols share a unit, so I = 4 (five
        // symbols) needs (4 + 2) >> 1 = 3 units.
        unsigned I = LastSymbol(C);
        uint32_t S = ShrinkUnits(Symbols(C), OldUnits, (I + 2) >> 1);
        SetSymbols(C, S);
        // 0x08 is worked out again from the symbols left. 0x04 survives when Scale is 1 and is
        // cleared when it is 0.
        unsigned NewFlags = (Flags(C) & (0x10 + 0x04 * Scale)) + 0x08 * (Symbol(S) >= 0x40);
        // What remains after all surviving counts are taken off is the escape share, so counts of
        // removed symbols pass into it. With Scale 1, a total of 40 and counts 10, 6 and 4 leave
        // 20; the counts become 5, 3 and 2, and the new total is 10 + 10 = 20. Rounding up keeps a
        // count of 1 at 1.
        unsigned EscFreq = TotalFreq(C) - Freq(S);
        unsigned SumFreq = Freq(S) = static_cast<uint8_t>((Freq(S) + Scale) >> Scale);
        do {
            S += kStateSize;
            EscFreq -= Freq(S);
            SumFreq += Freq(S) = static_cast<uint8_t>((Freq(S) + Scale) >> Scale);
            NewFlags |= 0x08 * (Symbol(S) >= 0x40);
        } while (--I);
        SetTotalFreq(C, SumFreq + ((EscFreq + Scale) >> Scale));
        Flags(C) = static_cast<uint8_t>(NewFlags);
    }

    // Drops the text successors and the contexts past MaxOrder below C; returns C or 0 when it went.
    uint32_t Prune(uint32_t C, unsigned Order) {
        if (LastSymbol(C) == 0) {
            const uint32_t S = OnlySymbol(C);
            // Offsets from UnitsStart up are contexts; anything lower is text or 0. A lone symbol
            // without a context behind it costs the context its place at any order.
            if (Successor(S) >= UnitsStart) {
                SetSuccessor(S, Order < MaxOrder ? Prune(Successor(S), Order + 1) : 0);
                if (Successor(S) != 0 || Order <= kKeptOrder) return C;
            }
            FreeUnitAtBottom(C);
            return 0;
        }
        const unsigned Units = (LastSymbol(C) + 2u) >> 1;
        // The list may move, so the walk below has to take its addresses from the context again
        // after this call.
        SetSymbols(C, MoveUnitsUp(Symbols(C), Units));
        int I = LastSymbol(C);
        for (uint32_t S = Symbols(C) + I * kStateSize;; S -= kStateSize) {
            if (Successor(S) < UnitsStart) {
                const uint32_t S2 = Symbols(C) + (I--) * kStateSize;
                SetSuccessor(S, 0);
                SwapStates(S, S2);
            } else if (Order < MaxOrder) {
                SetSuccessor(S, Prune(Successor(S), Order + 1));
            } else {
                SetSuccessor(S, 0);
            }
            if (S == Symbols(C)) break;
        }
        // The order-0 context keeps all its symbols, even those whose successors were just
        // cleared, so any byte can still be coded.
        if (I != LastSymbol(C) && Order != 0) {
            LastSymbol(C) = static_cast<uint8_t>(I);
            const uint32_t S = Symbols(C);
            if (I < 0) {
                FreeUnits(S, Units);
                FreeUnitAtBottom(C);
                return 0;
            }
            if (I == 0) {
                Flags(C) = static_cast<uint8_t>((Flags(C) & 0x10) + 0x08 * (Symbol(S) >= 0x40));
                // The inline symbol lies over the total count and part of the list offset, so S
                // has to be read first. The copy also has to come before the list is freed,
                // because a free block's own fields lie over its first unit.
                CopyState(OnlySymbol(C), S);
                FreeUnits(S, Units);
                // Brings a list count down to the scale of a single-symbol context: 124 becomes
                // 135 >> 3 = 16, and 1 stays 1.
                Freq(OnlySymbol(C)) = static_cast<uint8_t>((Freq(OnlySymbol(C)) + 11u) >> 3);
            } else {
                // Halves only when the total is high for the number of symbols: with I = 3, a
                // total above 48.
                Recount(C, Units, TotalFreq(C) > 16u * static_cast<unsigned>(I));
            }
        }
        return C;
    }

    // The memory is full: undo the half-made update from Longest down to
    // C1, then restart the model or cut it down.
    void MemoryFull(uint32_t C1) {
        // The text is given up here, so successors that point into it are stale until Prune clears
        // them or the restart discards them.
        Text = 0;
        uint32_t C = Longest;
        if (Restore == TPpmdRestore::CutOff) {
            // These contexts already received the new symbol from Learn, which appends it at the
            // end of the list, so lowering LastSymbol removes it. Called with C1 equal to Longest,
            // there is nothing to undo.
            for (; C != C1; C = Shorter(C)) {
                if (--LastSymbol(C) == 0) {
                    const uint32_t S = Symbols(C);
                    Flags(C) = static_cast<uint8_t>((Flags(C) & 0x10) + 0x08 * (Symbol(S) >= 0x40));
                    CopyState(OnlySymbol(C), S);
                    FreeUnitAtBottom(S);
                    Freq(OnlySymbol(C)) = static_cast<uint8_t>((Freq(OnlySymbol(C)) + 11u) >> 3);
                } else {
                    // LastSymbol is already lowered, so the old list held LastSymbol + 2 symbols,
                    // hence the 3 in the rounding.
                    Recount(C, (LastSymbol(C) + 3u) >> 1, 0);
                }
            }
            // The contexts from C1 down to Context had not received the symbol yet; they are only
            // aged.
            for (; C != Context; C = Shorter(C)) {
                if (LastSymbol(C) == 0) {
                    Freq(OnlySymbol(C)) =
                        static_cast<uint8_t>(Freq(OnlySymbol(C)) - (Freq(OnlySymbol(C)) >> 1));
                } else {
                    SetTotalFreq(C, TotalFreq(C) + 4);
                    if (TotalFreq(C) > 128u + 4u * LastSymbol(C)) Recount(C, (LastSymbol(C) + 2u) >> 1, 1);
                }
            }
        }
        // A cut-down also turns into a restart when less than half the memory is in use.
        if (Restore == TPpmdRestore::Restart || UsedMemory() < (Size >> 1)) {
            StartAfresh();
            return;
        }
        while (Shorter(Longest) != 0) Longest = Shorter(Longest);
        // Prune clears successors to 0, which the next pass treats like text, so each pass can
        // strip a further layer of contexts. It repeats until at most three quarters are in use:
        // 48 MiB of a 64 MiB model.
        do {
            Prune(Longest, 0);
            GiveBottomToText();
        } while (UsedMemory() > 3 * (Size >> 2));
        MergeCountdown = 0;
        OrderDrop = MaxOrder;
        Context = Longest;
    }

    // Builds the contexts one longer than those on the way from C to the
    // context where the found symbol's successor is, along the text.
    uint32_t BuildSuccessors(bool Skip, uint32_t S1, uint32_t C) {
        const uint32_t UpBranch = Successor(Hit);
        std::array<uint32_t, 64 + 1> Ps{};
        unsigned NumPs = 0;
        if (!Skip) Ps[NumPs++] = Hit;
        const uint8_t FoundSymbol = Symbol(Hit);
        while (Shorter(C) != 0) {
            C = Shorter(C);
            uint32_t S;
            if (S1 != 0) {
                S = S1;
                S1 = 0;
            } else if (LastSymbol(C) != 0) {
                // No end test is needed in a sound model: a symbol in a context is also in every
                // shorter one.
                for (S = Symbols(C); Symbol(S) != FoundSymbol; S += kStateSize) {
                }
                if (Freq(S) < kMaxFreq - 9) {
                    ++Freq(S);
                    SetTotalFreq(C, TotalFreq(C) + 1);
                }
            } else {
                S = OnlySymbol(C);
                Freq(S) = static_cast<uint8_t>(Freq(S) + (LastSymbol(Shorter(C)) == 0 && Freq(S) < 24));
            }
            // A successor other than UpBranch is a context that exists already, so it becomes the
            // base of the new ones. If no symbol was collected, it is the answer itself.
            if (Successor(S) != UpBranch) {
                C = Successor(S);
                if (NumPs == 0) return C;
                break;
            }
            Ps[NumPs++] = S;
        }
        const uint8_t UpSymbol = B[UpBranch];
        // The text byte at UpBranch is what followed last time. It becomes the one symbol of every
        // new context, with the byte after it as successor.
        const uint32_t UpSuccessor = UpBranch + 1;
        const auto NewFlags = static_cast<uint8_t>(0x10 * (FoundSymbol >= 0x40) + 0x08 * (UpSymbol >= 0x40));
        unsigned UpFreq;
        if (LastSymbol(C) == 0) {
            UpFreq = Freq(OnlySymbol(C));
        } else {
            uint32_t S = Symbols(C);
            for (; Symbol(S) != UpSymbol; S += kStateSize) {
            }
            const unsigned Cf = Freq(S) - 1u;
            // Never 0 in a sound model; the guard keeps damaged data from dividing by it.
            const unsigned S0 = std::max(TotalFreq(C) - LastSymbol(C) - Cf, 1u);
            // The starting count follows the symbol's share in the base context. With total 20 and
            // LastSymbol 3, a count of 5 gives Cf = 4, S0 = 13 and UpFreq 2; a count of 11 gives
            // Cf = 10, S0 = 7 and UpFreq 1 + 21 / 7 = 4.
            UpFreq = 1 + ((2 * Cf <= S0) ? (5 * Cf > S0) : ((Cf + 2 * S0 - 3) / S0));
        }
        // Ps was filled from long to short, so taking from its end builds the shortest context
        // first, and each one becomes the shorter context of the next.
        do {
            const uint32_t C1 = AllocContext();
            if (C1 == 0) return 0;
            LastSymbol(C1) = 0;
            Flags(C1) = NewFlags;
            Symbol(OnlySymbol(C1)) = UpSymbol;
            Freq(OnlySymbol(C1)) = static_cast<uint8_t>(UpFreq);
            SetSuccessor(OnlySymbol(C1), UpSuccessor);
            SetShorter(C1, C);
            SetSuccessor(Ps[--NumPs], C1);
            C = C1;
        } while (NumPs != 0);
        return C;
    }

    // The found symbol has no successor yet: point it and the same symbol in
    // shorter contexts at the text, down to a context that has one.
    uint32_t LinkToText(uint32_t S1, uint32_t C) {
        const uint32_t C1 = C;
        const uint32_t UpBranch = Text;
        const uint8_t FoundSymbol = Symbol(Hit);
        uint32_t S = 0;
        SetSuccessor(Hit, UpBranch);
        ++OrderDrop;
        for (;;) {
            if (S1 != 0) {
                C = Shorter(C);
                S = S1;
                S1 = 0;
            } else {
                // At order 0 no symbol with a successor was met, so the order-0 context itself
                // follows.
                if (Shorter(C) == 0) return C;
                C = Shorter(C);
                if (LastSymbol(C) != 0) {
                    for (S = Symbols(C); Symbol(S) != FoundSymbol; S += kStateSize) {
                    }
                    if (Freq(S) < kMaxFreq - 9) {
                        Freq(S) = static_cast<uint8_t>(Freq(S) + 2);
                        SetTotalFreq(C, TotalFreq(C) + 2);
                    }
                } else {
                    S = OnlySymbol(C);
                    Freq(S) = static_cast<uint8_t>(Freq(S) + (Freq(S) < 32));
                }
            }
            if (Successor(S) != 0) break;
            SetSuccessor(S, UpBranch);
            ++OrderDrop;
        }
        // The successor found is still text, so its contexts are built now. BuildSuccessors takes
        // the symbol and its text position from Hit, which is why Hit is swapped for the call and
        // put back. If it fails, the 0 stored here is returned and Learn takes it as full memory.
        if (Successor(S) <= UpBranch) {
            const uint32_t Found = Hit;
            Hit = S;
            SetSuccessor(S, BuildSuccessors(false, 0, C));
            Hit = Found;
        }
        // Learn is about to bring OrderDrop to 0, so Hit can point at the context directly and the
        // text byte is not needed. Learn takes the byte back itself only when Longest differs from
        // Context, so it is removed once.
        if (OrderDrop == 1 && C1 == Longest) {
            SetSuccessor(Hit, Successor(S));
            --Text;
        }
        return Successor(S);
    }

    // After a symbol: counts it in the next shorter context, adds it to the
    // contexts escaped from, builds or finds the context that follows, and
    // moves there.
    void Learn() {
        uint32_t FSuccessor = Successor(Hit);
        const unsigned FFreq = Freq(Hit);
        const uint8_t FSymbol = Symbol(Hit);
        uint32_t S = 0;

        if (FFreq < kMaxFreq / 4 && Shorter(Context) != 0) {
            const uint32_t C = Shorter(Context);
            if (LastSymbol(C) == 0) {
                S = OnlySymbol(C);
                if (Freq(S) < 32) ++Freq(S);
            } else {
                S = Symbols(C);
                if (Symbol(S) != FSymbol) {
                    do S += kStateSize;
                    while (Symbol(S) != FSymbol);
                    // One step towards the front keeps frequent symbols early in the list; S
                    // follows the symbol so that the count below goes to the right record.
                    if (Freq(S) >= Freq(S - kStateSize)) {
                        SwapStates(S, S - kStateSize);
                        S -= kStateSize;
                    }
                }
                if (Freq(S) < kMaxFreq - 9) {
                    Freq(S) = static_cast<uint8_t>(Freq(S) + 2);
                    SetTotalFreq(C, TotalFreq(C) + 2);
                }
            }
        }

        uint32_t C = Longest;
        // At full order nothing was escaped from, so no context lacks the symbol; only the context
        // that follows has to be built from the text, and no text byte is added.
        if (OrderDrop == 0 && FSuccessor != 0) {
            const uint32_t Cs = BuildSuccessors(true, S, Context);
            if (Cs == 0) {
                SetSuccessor(Hit, 0);
                MemoryFull(C);
            } else {
                SetSuccessor(Hit, Cs);
                Longest = Cs;
            }
            return;
        }

        B[Text++] = FSymbol;
        uint32_t NewSuccessor = Text;
        // Text has to stay below UnitsStart, which gives the write above its room next time and
        // lets an offset tell text from units.
        if (Text >= UnitsStart) {
            MemoryFull(C);
            return;
        }
        if (FSuccessor == 0) {
            const uint32_t Cs = LinkToText(S, Context);
            if (Cs == 0) {
                MemoryFull(C);
                return;
            }
            FSuccessor = Cs;
        } else if (FSuccessor < UnitsStart) {
            const uint32_t Cs = BuildSuccessors(false, S, Context);
            if (Cs == 0) {
                MemoryFull(C);
                return;
            }
            FSuccessor = Cs;
        }
        if (--OrderDrop == 0) {
            NewSuccessor = FSuccessor;
            Text -= (Longest != Context);
        }

        const unsigned Ns = LastSymbol(Context);
        const unsigned S0 = TotalFreq(Context) - Ns - FFreq;
        const unsigned NewFlag = 0x08 * (FSymbol >= 0x40);
        for (; C != Context; C = Shorter(C)) {
            const unsigned Ns1 = LastSymbol(C);
            if (Ns1 != 0) {
                // An odd Ns1 means an even number of symbols, so the units are full: four symbols
                // fill two and a fifth needs a third. The list moves only if its block size has no
                // spare unit.
                if ((Ns1 & 1) != 0) {
                    const unsigned OldUnits = (Ns1 + 1) >> 1;
                    const unsigned I = ListOfUnits(OldUnits);
                    if (I != ListOfUnits(OldUnits + 1)) {
                        const uint32_t Block = AllocUnits(I + 1);
                        if (Block == 0) {
                            MemoryFull(C);
                            return;
                        }
                        const uint32_t Old = Symbols(C);
                        std::memmove(B + Block, B + Old, BytesOf(OldUnits));
                        PushFree(Old, I);
                        SetSymbols(C, Block);
                    }
                }
                SetTotalFreq(C, TotalFreq(C) + (3 * Ns1 + 1 < Ns));
            } else {
                const uint32_t S2 = AllocUnits(0);
                if (S2 == 0) {
                    MemoryFull(C);
                    return;
                }
                // The inline symbol has to be copied out before SetSymbols, which writes over part
                // of it.
                CopyState(S2, OnlySymbol(C));
                SetSymbols(C, S2);
                // Undoes the smaller scale of single-symbol counts: 10 becomes 20, while 30 or
                // more becomes 120.
                if (Freq(S2) < kMaxFreq / 4 - 1)
                    Freq(S2) = static_cast<uint8_t>(Freq(S2) << 1);
                else
                    Freq(S2) = kMaxFreq - 4;
                SetTotalFreq(C, Freq(S2) + NewEscape + (Ns > 2));
            }
            // The new symbol's count follows its share in Context, set against this context's
            // total. With FFreq 4, S0 10 and total 20, Cf = 8 * 26 = 208 and Sf = 30; 208 is not
            // below 180, so the count is 4. With FFreq 2, Cf is 104 and the count is 2. The result
            // lies between 1 and 7.
            uint32_t Cf = 2 * FFreq * (TotalFreq(C) + 6);
            const uint32_t Sf = S0 + TotalFreq(C);
            if (Cf < 6 * Sf) {
                Cf = 1 + (Cf > Sf) + (Cf >= 4 * Sf);
                SetTotalFreq(C, TotalFreq(C) + 4);
            } else {
                Cf = 4 + (Cf > 9 * Sf) + (Cf > 12 * Sf) + (Cf > 15 * Sf);
                SetTotalFreq(C, TotalFreq(C) + Cf);
            }
            const uint32_t S2 = Symbols(C) + (Ns1 + 1) * kStateSize;
            SetSuccessor(S2, NewSuccessor);
            Symbol(S2) = FSymbol;
            Freq(S2) = static_cast<uint8_t>(Cf);
            Flags(C) = static_cast<uint8_t>(Flags(C) | NewFlag);
            // Raised last, once the record is complete. MemoryFull relies on the new symbol being
            // the last one.
            LastSymbol(C) = static_cast<uint8_t>(Ns1 + 1);
        }
        Longest = Context = FSuccessor;
    }

    // Halves the counts of Context once one passes the maximum, the found
    // symbol first, and drops the symbols whose count falls to nothing.
    void Halve() {
        const uint32_t Base = Symbols(Context);
        uint32_t S = Hit;
        if (S != Base) {
            uint8_t Tmp[kStateSize];
            std::memcpy(Tmp, B + S, kStateSize);
            std::memmove(B + Base + kStateSize, B + Base, S - Base);
            std::memcpy(B + Base, Tmp, kStateSize);
            S = Base;
        }
        unsigned EscFreq = TotalFreq(Context) - Freq(S);
        // Below full order counts round up, so 1 stays 1; at full order 1 falls to 0 and the
        // symbol is dropped.
        const unsigned Adder = OrderDrop != 0;
        Freq(S) = static_cast<uint8_t>((Freq(S) + 4u + Adder) >> 1);
        unsigned SumFreq = Freq(S);
        unsigned I = LastSymbol(Context);
        do {
            S += kStateSize;
            EscFreq -= Freq(S);
            Freq(S) = static_cast<uint8_t>((Freq(S) + Adder) >> 1);
            SumFreq += Freq(S);
            // An insertion sort step that keeps counts in falling order, which is why the symbols
            // with count 0 end up together at the tail.
            if (Freq(S) > Freq(S - kStateSize)) {
                uint32_t S1 = S;
                uint8_t Tmp[kStateSize];
                std::memcpy(Tmp, B + S1, kStateSize);
                do {
                    CopyState(S1, S1 - kStateSize);
                    S1 -= kStateSize;
                } while (S1 != Base && Tmp[1] > Freq(S1 - kStateSize));
                std::memcpy(B + S1, Tmp, kStateSize);
            }
        } while (--I);

        if (Freq(S) == 0) {
            const unsigned OldNumStats = LastSymbol(Context);
            I = 0;
            do {
                ++I;
                S -= kStateSize;
            } while (Freq(S) == 0);
            // Each dropped symbol hands the count of 1 it had to the escape.
            EscFreq += I;
            LastSymbol(Context) = static_cast<uint8_t>(LastSymbol(Context) - I);
            if (LastSymbol(Context) == 0) {
                uint8_t Tmp[kStateSize];
                std::memcpy(Tmp, B + Base, kStateSize);
                // One symbol is left and moves inline; Tmp holds it because its list is freed
                // first. A count of 66 with an escape share of 10 gives (132 + 9) / 10 = 14, and
                // the cap is 41.
                Tmp[1] = static_cast<uint8_t>(std::min((2u * Tmp[1] + EscFreq - 1) / EscFreq, kMaxFreq / 3));
                PushFree(Base, ListOfUnits((OldNumStats + 2) >> 1));
                Flags(Context) = static_cast<uint8_t>((Flags(Context) & 0x10) + 0x08 * (Tmp[0] >= 0x40));
                Hit = OnlySymbol(Context);
                std::memcpy(B + Hit, Tmp, kStateSize);
                return;
            }
            const unsigned N0 = (OldNumStats + 2) >> 1, N1 = (LastSymbol(Context) + 2u) >> 1;
            if (N0 != N1) SetSymbols(Context, ShrinkUnits(Base, N0, N1));
            unsigned NewFlags = Flags(Context) & ~0x08u;
            S = Symbols(Context);
            NewFlags |= 0x08 * (Symbol(S) >= 0x40);
            for (I = LastSymbol(Context); I != 0; --I) {
                S += kStateSize;
                NewFlags |= 0x08 * (Symbol(S) >= 0x40);
            }
            Flags(Context) = static_cast<uint8_t>(NewFlags);
        }
        SetTotalFreq(Context, SumFreq + EscFreq - (EscFreq >> 1));
        Flags(Context) |= 0x04;
        // The found symbol was moved to the front and the list may have a new address, so Hit is
        // set again for Advance and Learn.
        Hit = Symbols(Context);
    }

    // Expects Hit to be the symbol just decoded in Context. At full order with a context already
    // behind the symbol, following the successor is enough; otherwise Learn has to update the
    // model.
    void Advance() {
        const uint32_t C = Successor(Hit);
        if (OrderDrop == 0 && C > Text) {
            Context = Longest = C;
        } else {
            Learn();
            Context = Longest;
        }
    }

    // The range decoder.
    void Normalize() {
        for (;;) {
            if ((Low ^ (Low + Range)) >= kTop) {
                if (Range >= kBot) return;
                // Low and Low + Range straddle a top-byte boundary with little range left, so
                // Range is cut to end at the next multiple of kBot. With Low 0x12FFF000 and Range
                // 0x3000 it becomes 0x1000, and the shift can go on without a carry.
                Range = (0 - Low) & (kBot - 1);
            }
            Code = (Code << 8) | Source.Next();
            Range <<= 8;
            Low <<= 8;
        }
    }
    // 0 when the range cannot be split that finely: damaged data.
    bool Threshold(unsigned Total, uint32_t& Count) {
        // Leaves Range as the width of one count, which Decode relies on to scale Start and Width.
        // Count can come out at or above Total in damaged data, so callers test it.
        Range /= Total;
        if (Range == 0) return false;
        Count = Code / Range;
        return true;
    }
    void Decode(uint32_t Start, uint32_t Width) {
        Start *= Range;
        Low += Start;
        Code -= Start;
        Range *= Width;
        Normalize();
    }

    // Symbols.
    uint16_t& BinaryProbability() {
        const uint32_t S = OnlySymbol(Context);
        const TTables& T = Tables();
        // Example: count 5 picks row 4. A shorter context of three symbols (4), LastHit 1, flag
        // 0x08 and a negative HitRun (0x20) give column 45. Single-symbol contexts do not carry
        // flag 0x04, so these parts do not overlap.
        return BinaryProb[T.CountRow[Freq(S) - 1u]][T.SuffixClass[LastSymbol(Shorter(Context))] + LastHit +
                                                    Flags(Context) +
                                                    ((static_cast<uint32_t>(HitRun) >> 26) & 0x20)];
    }

    TSee& EscapeEstimate(unsigned NumMasked, unsigned& EscFreq) {
        const uint32_t C = Context;
        const unsigned Ns = LastSymbol(C);
        // A context of 256 symbols is order 0, whose shorter context is 0 and must not be read
        // below.
        if (Ns == 0xFF) {
            EscFreq = 1;
            return RootSee;
        }
        // The second term asks whether this context adds fewer unmasked symbols than the shorter
        // one would add in turn. With Ns 5, total 70, shorter LastSymbol 9, 2 masked and flag
        // 0x10, the column is 1 + 2 + 16 = 19.
        TSee& S =
            See[Tables().CountRow[Ns + 2] - 3u][(TotalFreq(C) > 11 * (Ns + 1)) +
                                                2 * (2 * Ns < LastSymbol(Shorter(C)) + NumMasked) + Flags(C)];
        EscFreq = S.Mean();
        return S;
    }

    // Returns the byte, kEndMark or kDamaged. The byte is saved before the model is updated, since
    // Halve, Advance and Learn can move the record it came from.
    int DecodeSymbol() {
        std::array<uint8_t, 256> Mask;
        uint32_t Count;
        if (LastSymbol(Context) != 0) {
            uint32_t S = Symbols(Context);
            if (!Threshold(TotalFreq(Context), Count)) return kDamaged;
            uint32_t HiCnt = Freq(S);
            if (Count < HiCnt) {
                Decode(0, HiCnt);
                Hit = S;
                const uint8_t Sym = Symbol(S);
                LastHit = 2 * HiCnt >= TotalFreq(Context);
                HitRun += LastHit;
                SetTotalFreq(Context, TotalFreq(Context) + 4);
                Freq(S) = static_cast<uint8_t>(HiCnt + 4);
                if (HiCnt + 4 > kMaxFreq) Halve();
                Advance();
                return Sym;
            }
            LastHit = 0;
            for (unsigned I = LastSymbol(Context); I != 0; --I) {
                S += kStateSize;
                HiCnt += Freq(S);
                if (HiCnt > Count) {
                    Decode(HiCnt - Freq(S), Freq(S));
                    const uint8_t Sym = Symbol(S);
                    Hit = S;
                    Freq(S) = static_cast<uint8_t>(Freq(S) + 4);
                    SetTotalFreq(Context, TotalFreq(Context) + 4);
                    // Only a count that passes its neighbour can exceed the maximum, as the
                    // neighbour was within it, so Halve is tested after the swap.
                    if (Freq(S) > Freq(S - kStateSize)) {
                        SwapStates(S, S - kStateSize);
                        Hit = S - kStateSize;
                        if (Freq(Hit) > kMaxFreq) Halve();
                    }
                    Advance();
                    return Sym;
                }
            }
            if (Count >= TotalFreq(Context)) return kDamaged;
            Decode(HiCnt, TotalFreq(Context) - HiCnt);
            Mask.fill(0xFF);
            for (uint32_t T = Symbols(Context); T <= S; T += kStateSize) Mask[Symbol(T)] = 0;
        } else {
            uint16_t& Prob = BinaryProbability();
            // Normalize returns with Range at least 1 << 15, so the shift leaves at least 2 and
            // the division below is defined.
            Range >>= kBinScaleBits;
            if (Code / Range < Prob) {
                Decode(0, Prob);
                // Moves about 1/128 of the way to certainty: 8192 becomes 8256 on a hit and 8128
                // on an escape. The rounding in Mean stops it short of 0 and of kBinScale, so
                // neither outcome loses its width.
                Prob = static_cast<uint16_t>(Prob + (1u << kIntBits) - Mean(Prob));
                Hit = OnlySymbol(Context);
                const uint8_t Sym = Symbol(Hit);
                // The cap of 196 keeps the row lookup at index 195 or lower, which is row 24, the
                // last of BinaryProb.
                Freq(Hit) = static_cast<uint8_t>(Freq(Hit) + (Freq(Hit) < 196));
                LastHit = 1;
                ++HitRun;
                Advance();
                return Sym;
            }
            Decode(Prob, kBinScale - Prob);
            Prob = static_cast<uint16_t>(Prob - Mean(Prob));
            NewEscape = kEscapeOfProb[Prob >> 10];
            Mask.fill(0xFF);
            Mask[Symbol(OnlySymbol(Context))] = 0;
            LastHit = 0;
        }
        for (;;) {
            const unsigned NumMasked = LastSymbol(Context);
            do {
                ++OrderDrop;
                if (Shorter(Context) == 0) return kEndMark;
                // A shorter context holds every symbol of the longer one, so an equal count means
                // all its symbols are already refused and nothing can be coded there.
                Context = Shorter(Context);
            } while (LastSymbol(Context) == NumMasked);
            if (LastSymbol(Context) < NumMasked) return kDamaged;
            std::array<uint32_t, 256> Ps;
            const unsigned Num = LastSymbol(Context) - NumMasked;
            unsigned Found = 0;
            uint32_t HiCnt = 0;
            uint32_t S = Symbols(Context);
            for (unsigned I = 0; I <= LastSymbol(Context); ++I, S += kStateSize)
                if (Mask[Symbol(S)] != 0) {
                    // Both counts are one less than the symbols, so exactly Num unmasked ones must
                    // turn up. This test and the one after the loop reject a list that disagrees,
                    // and Num is at least 1, so Ps[0] is set.
                    if (Found == Num) return kDamaged;
                    Ps[Found++] = S;
                    HiCnt += Freq(S);
                }
            if (Found != Num) return kDamaged;
            unsigned EscFreq;
            TSee& See2 = EscapeEstimate(NumMasked, EscFreq);
            const uint32_t FreqSum = EscFreq + HiCnt;
            if (!Threshold(FreqSum, Count)) return kDamaged;
            if (Count < HiCnt) {
                unsigned K = 0;
                for (HiCnt = Freq(Ps[0]); HiCnt <= Count; HiCnt += Freq(Ps[K])) ++K;
                S = Ps[K];
                Decode(HiCnt - Freq(S), Freq(S));
                See2.Update();
                Hit = S;
                const uint8_t Sym = Symbol(S);
                SetTotalFreq(Context, TotalFreq(Context) + 4);
                Freq(S) = static_cast<uint8_t>(Freq(S) + 4);
                if (Freq(S) > kMaxFreq) Halve();
                // A symbol found after an escape ends the run of hits. OrderDrop is above 0 here,
                // so Learn is called directly instead of through Advance.
                HitRun = HitRunStart;
                Learn();
                Context = Longest;
                return Sym;
            }
            if (Count >= FreqSum) return kDamaged;
            Decode(HiCnt, FreqSum - HiCnt);
            // Mean took one share out; the escape puts the whole total in, which raises the next
            // estimate.
            See2.Sum = static_cast<uint16_t>(See2.Sum + FreqSum);
            for (unsigned I = 0; I < Found; ++I) Mask[Symbol(Ps[I])] = 0;
        }
    }

    static unsigned Mean(unsigned Prob) { return (Prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

    // Held by reference, so the source has to outlive the decoder.
    TPpmdByteSource& Source;
    uint32_t Range = 0xFFFFFFFFu;
    // The value read from the data less Low, as Decode subtracts the same Start that it adds to
    // Low.
    uint32_t Code = 0;
    uint32_t Low = 0;

    // The context coding the next symbol, the longest one the model knows
    // for the text so far, and the symbol last decoded in Context.
    uint32_t Context = 0, Longest = 0, Hit = 0;
    unsigned MaxOrder;
    TPpmdRestore Restore;
    // How far below the longest order the model codes; the escape count a
    // single-symbol context takes when it gains a second; whether the last
    // symbol was its context's first choice, and the run of such hits.
    unsigned OrderDrop = 0, NewEscape = 0, LastHit = 0;
    int32_t HitRun = 0, HitRunStart = 0;
    uint16_t BinaryProb[25][64]{};
    TSee See[24][32]{};
    TSee RootSee;
};

TPpmdDecoder::TPpmdDecoder(unsigned MaxOrder, uint32_t MemorySize, TPpmdRestore Restore,
                           TPpmdByteSource& Source)
    : FModel(std::make_unique<TModel>(MaxOrder, MemorySize, Restore, Source)) {}

// Defined here because destroying FModel needs the complete TModel.
TPpmdDecoder::~TPpmdDecoder() = default;

int TPpmdDecoder::DecodeSymbol() {
    return FModel->DecodeSymbol();
}
