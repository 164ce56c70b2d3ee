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

constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinScaleBits = kIntBits + kPeriodBits;
constexpr unsigned kBinScale = 1u << kBinScaleBits;
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
// Deeper than this, a cut-off keeps a context with one symbol only when its
// successor survives.
constexpr unsigned kKeptOrder = 9;

constexpr std::array<uint16_t, 8> kInitBinEsc{0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr std::array<uint8_t, 16> kExpEscape{25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The rows of the SEE and binary tables for a count: one row for each count
// up to 4, then rows for ever longer runs of counts (1, 2, 3, ...).
// NS2BSIndx sorts the shorter context's symbol count into four classes.
struct TTables {
    std::array<uint8_t, 260> NS2Indx{};
    std::array<uint8_t, 256> NS2BSIndx{};

    TTables() {
        NS2BSIndx[0] = 0;
        NS2BSIndx[1] = 2;
        std::fill(NS2BSIndx.begin() + 2, NS2BSIndx.begin() + 11, 4);
        std::fill(NS2BSIndx.begin() + 11, NS2BSIndx.end(), 6);
        unsigned I = 0;
        for (; I < 5; ++I) NS2Indx[I] = static_cast<uint8_t>(I);
        for (unsigned M = I, K = 1; I < NS2Indx.size(); ++I) {
            NS2Indx[I] = static_cast<uint8_t>(M);
            if (--K == 0) K = ++M - 4;
        }
    }
};

const TTables& Tables() {
    static const TTables T;
    return T;
}

struct TSee {
    uint16_t Summ = 0;
    uint8_t Shift = 0;
    uint8_t Count = 0;

    unsigned Mean() {
        const unsigned R = Summ >> Shift;
        Summ = static_cast<uint16_t>(Summ - R);
        return R + (R == 0);
    }
    void Update() {
        if (Shift < kPeriodBits && --Count == 0) {
            Summ = static_cast<uint16_t>(Summ << 1);
            Count = static_cast<uint8_t>(3u << Shift++);
        }
    }
};

} // namespace

struct TPpmdDecoder::TModel : TPpmdMemory {
    TModel(unsigned Order, uint32_t MemorySize, TPpmdRestore Method, TPpmdByteSource& In)
        : TPpmdMemory(MemorySize), Source(In), MaxOrder(Order), Restore(Method) {
        DummySee.Shift = kPeriodBits;
        DummySee.Count = 64;
        RestartModel();
        for (int I = 0; I < 4; ++I) Code = (Code << 8) | Source.Next();
    }

    // The model.
    void RestartModel() {
        ResetMemory();
        OrderFall = MaxOrder;
        RunLength = InitRL = -static_cast<int32_t>(std::min(MaxOrder, 12u)) - 1;
        PrevSuccess = 0;

        MinContext = MaxContext = HiUnit -= kUnitSize;
        SetSuffix(MinContext, 0);
        NumStats(MinContext) = 255;
        Flags(MinContext) = 0;
        SetSummFreq(MinContext, 256 + 1);
        FoundState = LoUnit;
        SetStats(MinContext, LoUnit);
        LoUnit += U2B(256 / 2);
        for (unsigned I = 0; I < 256; ++I) {
            const uint32_t S = FoundState + I * kStateSize;
            Symbol(S) = static_cast<uint8_t>(I);
            Freq(S) = 1;
            SetSuccessor(S, 0);
        }
        // A row of either table starts from the estimate for the highest
        // count it stands for.
        const TTables& T = Tables();
        for (unsigned I = 0; T.NS2Indx[I] < 25; ++I)
            for (unsigned K = 0; K < 8; ++K) {
                const auto Val = static_cast<uint16_t>(kBinScale - kInitBinEsc[K] / (I + 2));
                for (unsigned M = 0; M < 64; M += 8) BinSumm[T.NS2Indx[I]][K + M] = Val;
            }
        for (unsigned N = 1; N < 256; ++N)
            for (TSee& S : See[T.NS2Indx[N + 2] - 3u]) {
                S.Shift = kPeriodBits - 4;
                S.Summ = static_cast<uint16_t>((2 * N + 5) << S.Shift);
                S.Count = 7;
            }
    }

    // Recounts a context's symbols (halving them when Scale is 1) after its
    // list shrank from OldUnits.
    void Refresh(uint32_t C, unsigned OldUnits, unsigned Scale) {
        unsigned I = NumStats(C);
        uint32_t S = ShrinkUnits(Stats(C), OldUnits, (I + 2) >> 1);
        SetStats(C, S);
        unsigned NewFlags = (Flags(C) & (0x10 + 0x04 * Scale)) + 0x08 * (Symbol(S) >= 0x40);
        unsigned EscFreq = SummFreq(C) - Freq(S);
        unsigned SumFreq = Freq(S) = static_cast<uint8_t>((Freq(S) + Scale) >> Scale);
        do {
            S += kStateSize;
            EscFreq -= Freq(S);
            SumFreq += Freq(S) = static_cast<uint8_t>((Freq(S) + Scale) >> Scale);
            NewFlags |= 0x08 * (Symbol(S) >= 0x40);
        } while (--I);
        SetSummFreq(C, SumFreq + ((EscFreq + Scale) >> Scale));
        Flags(C) = static_cast<uint8_t>(NewFlags);
    }

    // Drops the text successors and the contexts past MaxOrder below C; returns C or 0 when it went.
    uint32_t CutOff(uint32_t C, unsigned Order) {
        if (NumStats(C) == 0) {
            const uint32_t S = OneState(C);
            if (Successor(S) >= UnitsStart) {
                SetSuccessor(S, Order < MaxOrder ? CutOff(Successor(S), Order + 1) : 0);
                if (Successor(S) != 0 || Order <= kKeptOrder) return C;
            }
            SpecialFreeUnit(C);
            return 0;
        }
        const unsigned Units = (NumStats(C) + 2u) >> 1;
        SetStats(C, MoveUnitsUp(Stats(C), Units));
        int I = NumStats(C);
        for (uint32_t S = Stats(C) + I * kStateSize;; S -= kStateSize) {
            if (Successor(S) < UnitsStart) {
                const uint32_t S2 = Stats(C) + (I--) * kStateSize;
                SetSuccessor(S, 0);
                SwapStates(S, S2);
            } else if (Order < MaxOrder) {
                SetSuccessor(S, CutOff(Successor(S), Order + 1));
            } else {
                SetSuccessor(S, 0);
            }
            if (S == Stats(C)) break;
        }
        if (I != NumStats(C) && Order != 0) {
            NumStats(C) = static_cast<uint8_t>(I);
            const uint32_t S = Stats(C);
            if (I < 0) {
                FreeUnits(S, Units);
                SpecialFreeUnit(C);
                return 0;
            }
            if (I == 0) {
                Flags(C) = static_cast<uint8_t>((Flags(C) & 0x10) + 0x08 * (Symbol(S) >= 0x40));
                CopyState(OneState(C), S);
                FreeUnits(S, Units);
                Freq(OneState(C)) = static_cast<uint8_t>((Freq(OneState(C)) + 11u) >> 3);
            } else {
                Refresh(C, Units, SummFreq(C) > 16u * static_cast<unsigned>(I));
            }
        }
        return C;
    }

    // The memory is full: undo the half-made update from MaxContext down to
    // C1, then restart the model or cut it down.
    void RestoreModel(uint32_t C1) {
        Text = 0;
        uint32_t C = MaxContext;
        if (Restore == TPpmdRestore::CutOff) {
            for (; C != C1; C = Suffix(C)) {
                if (--NumStats(C) == 0) {
                    const uint32_t S = Stats(C);
                    Flags(C) = static_cast<uint8_t>((Flags(C) & 0x10) + 0x08 * (Symbol(S) >= 0x40));
                    CopyState(OneState(C), S);
                    SpecialFreeUnit(S);
                    Freq(OneState(C)) = static_cast<uint8_t>((Freq(OneState(C)) + 11u) >> 3);
                } else {
                    Refresh(C, (NumStats(C) + 3u) >> 1, 0);
                }
            }
            for (; C != MinContext; C = Suffix(C)) {
                if (NumStats(C) == 0) {
                    Freq(OneState(C)) = static_cast<uint8_t>(Freq(OneState(C)) - (Freq(OneState(C)) >> 1));
                } else {
                    SetSummFreq(C, SummFreq(C) + 4);
                    if (SummFreq(C) > 128u + 4u * NumStats(C)) Refresh(C, (NumStats(C) + 2u) >> 1, 1);
                }
            }
        }
        if (Restore == TPpmdRestore::Restart || UsedMemory() < (Size >> 1)) {
            RestartModel();
            return;
        }
        while (Suffix(MaxContext) != 0) MaxContext = Suffix(MaxContext);
        do {
            CutOff(MaxContext, 0);
            ExpandTextArea();
        } while (UsedMemory() > 3 * (Size >> 2));
        GlueCount = 0;
        OrderFall = MaxOrder;
        MinContext = MaxContext;
    }

    // Builds the contexts one longer than those on the way from C to the
    // context where the found symbol's successor is, along the text.
    uint32_t CreateSuccessors(bool Skip, uint32_t S1, uint32_t C) {
        const uint32_t UpBranch = Successor(FoundState);
        std::array<uint32_t, 64 + 1> Ps{};
        unsigned NumPs = 0;
        if (!Skip) Ps[NumPs++] = FoundState;
        const uint8_t FoundSymbol = Symbol(FoundState);
        while (Suffix(C) != 0) {
            C = Suffix(C);
            uint32_t S;
            if (S1 != 0) {
                S = S1;
                S1 = 0;
            } else if (NumStats(C) != 0) {
                for (S = Stats(C); Symbol(S) != FoundSymbol; S += kStateSize) {
                }
                if (Freq(S) < kMaxFreq - 9) {
                    ++Freq(S);
                    SetSummFreq(C, SummFreq(C) + 1);
                }
            } else {
                S = OneState(C);
                Freq(S) = static_cast<uint8_t>(Freq(S) + (NumStats(Suffix(C)) == 0 && Freq(S) < 24));
            }
            if (Successor(S) != UpBranch) {
                C = Successor(S);
                if (NumPs == 0) return C;
                break;
            }
            Ps[NumPs++] = S;
        }
        const uint8_t UpSymbol = B[UpBranch];
        const uint32_t UpSuccessor = UpBranch + 1;
        const auto NewFlags = static_cast<uint8_t>(0x10 * (FoundSymbol >= 0x40) + 0x08 * (UpSymbol >= 0x40));
        unsigned UpFreq;
        if (NumStats(C) == 0) {
            UpFreq = Freq(OneState(C));
        } else {
            uint32_t S = Stats(C);
            for (; Symbol(S) != UpSymbol; S += kStateSize) {
            }
            const unsigned Cf = Freq(S) - 1u;
            // Never 0 in a sound model; the guard keeps damaged data from dividing by it.
            const unsigned S0 = std::max(SummFreq(C) - NumStats(C) - Cf, 1u);
            UpFreq = 1 + ((2 * Cf <= S0) ? (5 * Cf > S0) : ((Cf + 2 * S0 - 3) / S0));
        }
        do {
            const uint32_t C1 = AllocContext();
            if (C1 == 0) return 0;
            NumStats(C1) = 0;
            Flags(C1) = NewFlags;
            Symbol(OneState(C1)) = UpSymbol;
            Freq(OneState(C1)) = static_cast<uint8_t>(UpFreq);
            SetSuccessor(OneState(C1), UpSuccessor);
            SetSuffix(C1, C);
            SetSuccessor(Ps[--NumPs], C1);
            C = C1;
        } while (NumPs != 0);
        return C;
    }

    // The found symbol has no successor yet: point it and the same symbol in
    // shorter contexts at the text, down to a context that has one.
    uint32_t ReduceOrder(uint32_t S1, uint32_t C) {
        const uint32_t C1 = C;
        const uint32_t UpBranch = Text;
        const uint8_t FoundSymbol = Symbol(FoundState);
        uint32_t S = 0;
        SetSuccessor(FoundState, UpBranch);
        ++OrderFall;
        for (;;) {
            if (S1 != 0) {
                C = Suffix(C);
                S = S1;
                S1 = 0;
            } else {
                if (Suffix(C) == 0) return C;
                C = Suffix(C);
                if (NumStats(C) != 0) {
                    for (S = Stats(C); Symbol(S) != FoundSymbol; S += kStateSize) {
                    }
                    if (Freq(S) < kMaxFreq - 9) {
                        Freq(S) = static_cast<uint8_t>(Freq(S) + 2);
                        SetSummFreq(C, SummFreq(C) + 2);
                    }
                } else {
                    S = OneState(C);
                    Freq(S) = static_cast<uint8_t>(Freq(S) + (Freq(S) < 32));
                }
            }
            if (Successor(S) != 0) break;
            SetSuccessor(S, UpBranch);
            ++OrderFall;
        }
        if (Successor(S) <= UpBranch) {
            const uint32_t Found = FoundState;
            FoundState = S;
            SetSuccessor(S, CreateSuccessors(false, 0, C));
            FoundState = Found;
        }
        if (OrderFall == 1 && C1 == MaxContext) {
            SetSuccessor(FoundState, Successor(S));
            --Text;
        }
        return Successor(S);
    }

    void UpdateModel() {
        uint32_t FSuccessor = Successor(FoundState);
        const unsigned FFreq = Freq(FoundState);
        const uint8_t FSymbol = Symbol(FoundState);
        uint32_t S = 0;

        if (FFreq < kMaxFreq / 4 && Suffix(MinContext) != 0) {
            const uint32_t C = Suffix(MinContext);
            if (NumStats(C) == 0) {
                S = OneState(C);
                if (Freq(S) < 32) ++Freq(S);
            } else {
                S = Stats(C);
                if (Symbol(S) != FSymbol) {
                    do S += kStateSize;
                    while (Symbol(S) != FSymbol);
                    if (Freq(S) >= Freq(S - kStateSize)) {
                        SwapStates(S, S - kStateSize);
                        S -= kStateSize;
                    }
                }
                if (Freq(S) < kMaxFreq - 9) {
                    Freq(S) = static_cast<uint8_t>(Freq(S) + 2);
                    SetSummFreq(C, SummFreq(C) + 2);
                }
            }
        }

        uint32_t C = MaxContext;
        if (OrderFall == 0 && FSuccessor != 0) {
            const uint32_t Cs = CreateSuccessors(true, S, MinContext);
            if (Cs == 0) {
                SetSuccessor(FoundState, 0);
                RestoreModel(C);
            } else {
                SetSuccessor(FoundState, Cs);
                MaxContext = Cs;
            }
            return;
        }

        B[Text++] = FSymbol;
        uint32_t NewSuccessor = Text;
        if (Text >= UnitsStart) {
            RestoreModel(C);
            return;
        }
        if (FSuccessor == 0) {
            const uint32_t Cs = ReduceOrder(S, MinContext);
            if (Cs == 0) {
                RestoreModel(C);
                return;
            }
            FSuccessor = Cs;
        } else if (FSuccessor < UnitsStart) {
            const uint32_t Cs = CreateSuccessors(false, S, MinContext);
            if (Cs == 0) {
                RestoreModel(C);
                return;
            }
            FSuccessor = Cs;
        }
        if (--OrderFall == 0) {
            NewSuccessor = FSuccessor;
            Text -= (MaxContext != MinContext);
        }

        const unsigned Ns = NumStats(MinContext);
        const unsigned S0 = SummFreq(MinContext) - Ns - FFreq;
        const unsigned NewFlag = 0x08 * (FSymbol >= 0x40);
        for (; C != MinContext; C = Suffix(C)) {
            const unsigned Ns1 = NumStats(C);
            if (Ns1 != 0) {
                if ((Ns1 & 1) != 0) {
                    const unsigned OldUnits = (Ns1 + 1) >> 1;
                    const unsigned I = U2I(OldUnits);
                    if (I != U2I(OldUnits + 1)) {
                        const uint32_t Block = AllocUnits(I + 1);
                        if (Block == 0) {
                            RestoreModel(C);
                            return;
                        }
                        const uint32_t Old = Stats(C);
                        std::memmove(B + Block, B + Old, U2B(OldUnits));
                        InsertNode(Old, I);
                        SetStats(C, Block);
                    }
                }
                SetSummFreq(C, SummFreq(C) + (3 * Ns1 + 1 < Ns));
            } else {
                const uint32_t S2 = AllocUnits(0);
                if (S2 == 0) {
                    RestoreModel(C);
                    return;
                }
                CopyState(S2, OneState(C));
                SetStats(C, S2);
                if (Freq(S2) < kMaxFreq / 4 - 1)
                    Freq(S2) = static_cast<uint8_t>(Freq(S2) << 1);
                else
                    Freq(S2) = kMaxFreq - 4;
                SetSummFreq(C, Freq(S2) + InitEsc + (Ns > 2));
            }
            uint32_t Cf = 2 * FFreq * (SummFreq(C) + 6);
            const uint32_t Sf = S0 + SummFreq(C);
            if (Cf < 6 * Sf) {
                Cf = 1 + (Cf > Sf) + (Cf >= 4 * Sf);
                SetSummFreq(C, SummFreq(C) + 4);
            } else {
                Cf = 4 + (Cf > 9 * Sf) + (Cf > 12 * Sf) + (Cf > 15 * Sf);
                SetSummFreq(C, SummFreq(C) + Cf);
            }
            const uint32_t S2 = Stats(C) + (Ns1 + 1) * kStateSize;
            SetSuccessor(S2, NewSuccessor);
            Symbol(S2) = FSymbol;
            Freq(S2) = static_cast<uint8_t>(Cf);
            Flags(C) = static_cast<uint8_t>(Flags(C) | NewFlag);
            NumStats(C) = static_cast<uint8_t>(Ns1 + 1);
        }
        MaxContext = MinContext = FSuccessor;
    }

    // Halves the counts of MinContext once one passes the maximum, the found
    // symbol first, and drops the symbols whose count falls to nothing.
    void Rescale() {
        const uint32_t Base = Stats(MinContext);
        uint32_t S = FoundState;
        if (S != Base) {
            uint8_t Tmp[kStateSize];
            std::memcpy(Tmp, B + S, kStateSize);
            std::memmove(B + Base + kStateSize, B + Base, S - Base);
            std::memcpy(B + Base, Tmp, kStateSize);
            S = Base;
        }
        unsigned EscFreq = SummFreq(MinContext) - Freq(S);
        const unsigned Adder = OrderFall != 0;
        Freq(S) = static_cast<uint8_t>((Freq(S) + 4u + Adder) >> 1);
        unsigned SumFreq = Freq(S);
        unsigned I = NumStats(MinContext);
        do {
            S += kStateSize;
            EscFreq -= Freq(S);
            Freq(S) = static_cast<uint8_t>((Freq(S) + Adder) >> 1);
            SumFreq += Freq(S);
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
            const unsigned OldNumStats = NumStats(MinContext);
            I = 0;
            do {
                ++I;
                S -= kStateSize;
            } while (Freq(S) == 0);
            EscFreq += I;
            NumStats(MinContext) = static_cast<uint8_t>(NumStats(MinContext) - I);
            if (NumStats(MinContext) == 0) {
                uint8_t Tmp[kStateSize];
                std::memcpy(Tmp, B + Base, kStateSize);
                Tmp[1] = static_cast<uint8_t>(std::min((2u * Tmp[1] + EscFreq - 1) / EscFreq, kMaxFreq / 3));
                InsertNode(Base, U2I((OldNumStats + 2) >> 1));
                Flags(MinContext) =
                    static_cast<uint8_t>((Flags(MinContext) & 0x10) + 0x08 * (Tmp[0] >= 0x40));
                FoundState = OneState(MinContext);
                std::memcpy(B + FoundState, Tmp, kStateSize);
                return;
            }
            const unsigned N0 = (OldNumStats + 2) >> 1, N1 = (NumStats(MinContext) + 2u) >> 1;
            if (N0 != N1) SetStats(MinContext, ShrinkUnits(Base, N0, N1));
            unsigned NewFlags = Flags(MinContext) & ~0x08u;
            S = Stats(MinContext);
            NewFlags |= 0x08 * (Symbol(S) >= 0x40);
            for (I = NumStats(MinContext); I != 0; --I) {
                S += kStateSize;
                NewFlags |= 0x08 * (Symbol(S) >= 0x40);
            }
            Flags(MinContext) = static_cast<uint8_t>(NewFlags);
        }
        SetSummFreq(MinContext, SumFreq + EscFreq - (EscFreq >> 1));
        Flags(MinContext) |= 0x04;
        FoundState = Stats(MinContext);
    }

    void NextContext() {
        const uint32_t C = Successor(FoundState);
        if (OrderFall == 0 && C > Text) {
            MinContext = MaxContext = C;
        } else {
            UpdateModel();
            MinContext = MaxContext;
        }
    }

    // The range decoder.
    void Normalize() {
        for (;;) {
            if ((Low ^ (Low + Range)) >= kTop) {
                if (Range >= kBot) return;
                Range = (0 - Low) & (kBot - 1);
            }
            Code = (Code << 8) | Source.Next();
            Range <<= 8;
            Low <<= 8;
        }
    }
    // 0 when the range cannot be split that finely: damaged data.
    bool Threshold(unsigned Total, uint32_t& Count) {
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
    uint16_t& BinProbability() {
        const uint32_t S = OneState(MinContext);
        const TTables& T = Tables();
        return BinSumm[T.NS2Indx[Freq(S) - 1u]][T.NS2BSIndx[NumStats(Suffix(MinContext))] + PrevSuccess +
                                                Flags(MinContext) +
                                                ((static_cast<uint32_t>(RunLength) >> 26) & 0x20)];
    }

    TSee& EscapeEstimate(unsigned NumMasked, unsigned& EscFreq) {
        const uint32_t C = MinContext;
        const unsigned Ns = NumStats(C);
        if (Ns == 0xFF) {
            EscFreq = 1;
            return DummySee;
        }
        TSee& S =
            See[Tables().NS2Indx[Ns + 2] - 3u]
               [(SummFreq(C) > 11 * (Ns + 1)) + 2 * (2 * Ns < NumStats(Suffix(C)) + NumMasked) + Flags(C)];
        EscFreq = S.Mean();
        return S;
    }

    int DecodeSymbol() {
        std::array<uint8_t, 256> Mask;
        uint32_t Count;
        if (NumStats(MinContext) != 0) {
            uint32_t S = Stats(MinContext);
            if (!Threshold(SummFreq(MinContext), Count)) return kDamaged;
            uint32_t HiCnt = Freq(S);
            if (Count < HiCnt) {
                Decode(0, HiCnt);
                FoundState = S;
                const uint8_t Sym = Symbol(S);
                PrevSuccess = 2 * HiCnt >= SummFreq(MinContext);
                RunLength += PrevSuccess;
                SetSummFreq(MinContext, SummFreq(MinContext) + 4);
                Freq(S) = static_cast<uint8_t>(HiCnt + 4);
                if (HiCnt + 4 > kMaxFreq) Rescale();
                NextContext();
                return Sym;
            }
            PrevSuccess = 0;
            for (unsigned I = NumStats(MinContext); I != 0; --I) {
                S += kStateSize;
                HiCnt += Freq(S);
                if (HiCnt > Count) {
                    Decode(HiCnt - Freq(S), Freq(S));
                    const uint8_t Sym = Symbol(S);
                    FoundState = S;
                    Freq(S) = static_cast<uint8_t>(Freq(S) + 4);
                    SetSummFreq(MinContext, SummFreq(MinContext) + 4);
                    if (Freq(S) > Freq(S - kStateSize)) {
                        SwapStates(S, S - kStateSize);
                        FoundState = S - kStateSize;
                        if (Freq(FoundState) > kMaxFreq) Rescale();
                    }
                    NextContext();
                    return Sym;
                }
            }
            if (Count >= SummFreq(MinContext)) return kDamaged;
            Decode(HiCnt, SummFreq(MinContext) - HiCnt);
            Mask.fill(0xFF);
            for (uint32_t T = Stats(MinContext); T <= S; T += kStateSize) Mask[Symbol(T)] = 0;
        } else {
            uint16_t& Prob = BinProbability();
            Range >>= kBinScaleBits;
            if (Code / Range < Prob) {
                Decode(0, Prob);
                Prob = static_cast<uint16_t>(Prob + (1u << kIntBits) - Mean(Prob));
                FoundState = OneState(MinContext);
                const uint8_t Sym = Symbol(FoundState);
                Freq(FoundState) = static_cast<uint8_t>(Freq(FoundState) + (Freq(FoundState) < 196));
                PrevSuccess = 1;
                ++RunLength;
                NextContext();
                return Sym;
            }
            Decode(Prob, kBinScale - Prob);
            Prob = static_cast<uint16_t>(Prob - Mean(Prob));
            InitEsc = kExpEscape[Prob >> 10];
            Mask.fill(0xFF);
            Mask[Symbol(OneState(MinContext))] = 0;
            PrevSuccess = 0;
        }
        for (;;) {
            const unsigned NumMasked = NumStats(MinContext);
            do {
                ++OrderFall;
                if (Suffix(MinContext) == 0) return kEndMark;
                MinContext = Suffix(MinContext);
            } while (NumStats(MinContext) == NumMasked);
            if (NumStats(MinContext) < NumMasked) return kDamaged;
            std::array<uint32_t, 256> Ps;
            const unsigned Num = NumStats(MinContext) - NumMasked;
            unsigned Found = 0;
            uint32_t HiCnt = 0;
            uint32_t S = Stats(MinContext);
            for (unsigned I = 0; I <= NumStats(MinContext); ++I, S += kStateSize)
                if (Mask[Symbol(S)] != 0) {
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
                FoundState = S;
                const uint8_t Sym = Symbol(S);
                SetSummFreq(MinContext, SummFreq(MinContext) + 4);
                Freq(S) = static_cast<uint8_t>(Freq(S) + 4);
                if (Freq(S) > kMaxFreq) Rescale();
                RunLength = InitRL;
                UpdateModel();
                MinContext = MaxContext;
                return Sym;
            }
            if (Count >= FreqSum) return kDamaged;
            Decode(HiCnt, FreqSum - HiCnt);
            See2.Summ = static_cast<uint16_t>(See2.Summ + FreqSum);
            for (unsigned I = 0; I < Found; ++I) Mask[Symbol(Ps[I])] = 0;
        }
    }

    static unsigned Mean(unsigned Prob) { return (Prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

    TPpmdByteSource& Source;
    uint32_t Range = 0xFFFFFFFFu;
    uint32_t Code = 0;
    uint32_t Low = 0;

    uint32_t MinContext = 0, MaxContext = 0, FoundState = 0;
    unsigned MaxOrder;
    TPpmdRestore Restore;
    unsigned OrderFall = 0, InitEsc = 0, PrevSuccess = 0;
    int32_t RunLength = 0, InitRL = 0;
    uint16_t BinSumm[25][64]{};
    TSee See[24][32]{};
    TSee DummySee;
};

TPpmdDecoder::TPpmdDecoder(unsigned MaxOrder, uint32_t MemorySize, TPpmdRestore Restore,
                           TPpmdByteSource& Source)
    : FModel(std::make_unique<TModel>(MaxOrder, MemorySize, Restore, Source)) {}

TPpmdDecoder::~TPpmdDecoder() = default;

int TPpmdDecoder::DecodeSymbol() {
    return FModel->DecodeSymbol();
}
