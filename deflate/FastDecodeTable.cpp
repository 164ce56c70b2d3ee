// Building the two-level tables. Codes are taken in canonical order (by
// length, then symbol); the codes that share their first PrimaryBits bits are
// then neighbours, and the last of them is the longest, which sizes the
// second-level table of that first-level slot. For an incomplete code every
// slot starts invalid, so what it leaves unfilled stays so.
#include "deflate/FastDecodeTable.h"

#include "deflate/DeflateTables.h"

#include <algorithm>

namespace {

// Builds tables that turn the next input bits into a symbol's action by direct indexing.
// BuildLiteralLength and BuildDistance pick a ready list of entries per symbol and pass it to
// Build, which checks the code, sorts the symbols, and copies entries into the first level or, for
// longer codes, into a second level reached through a link. The two static functions do this once
// per variant for the fixed trees and hand out references to the shared tables.
constexpr int32_t MaxCodeLength = 15;

// Without the code length, which Build adds: bits taken are the extra bits so far.
constexpr uint32_t MakeEntry(uint32_t Kind, uint32_t Value, int32_t Extra) {
    return Value << 16 | Kind | static_cast<uint32_t>(Extra);
}

constexpr uint32_t WithCodeLength(uint32_t Entry, int32_t Length) {
    // The low bits now hold extra bits plus code length, and the bits from 8 up the code length
    // alone. Symbol 265 (base 11, 1 extra bit) with a 7-bit code gets value 11, length 7 and 8
    // bits taken. The largest sum, 16 + 15 = 31, fits in five bits.
    return Entry + (static_cast<uint32_t>(Length) << 8) + static_cast<uint32_t>(Length);
}

constexpr std::array<uint8_t, 256> ReversedBytes = [] {
    std::array<uint8_t, 256> Table{};
    for (uint32_t B = 0; B < 256; ++B)
        for (uint32_t I = 0; I < 8; ++I) Table[B] |= static_cast<uint8_t>(((B >> I) & 1u) << (7 - I));
    return Table;
}();

// The low Length (1-15) bits of Code in reverse order.
uint32_t Reverse(uint32_t Code, int32_t Length) {
    const uint32_t Reversed16 =
        static_cast<uint32_t>(ReversedBytes[Code & 0xFF]) << 8 | ReversedBytes[(Code >> 8) & 0xFF];
    // Deflate puts a code's first bit lowest in the input, so table indexes need reversed codes:
    // code 110 of length 3 becomes 0x6000 over 16 bits, and the shift by 13 leaves 011.
    return Reversed16 >> (16 - Length);
}

} // namespace

bool TAbDfFastDecodeTable::Build(const int32_t* Lengths, int32_t Count, int32_t PrimaryBits,
                                 const uint32_t* SymbolEntries) {
    int32_t LengthCount[MaxCodeLength + 1] = {};
    // Lengths must lie in 0-15, and Count must not pass 288, the size of Sorted.
    for (int32_t S = 0; S < Count; ++S) ++LengthCount[Lengths[S]];
    // Not over-subscribed: the codes never overflow the code space at any length.
    int32_t Left = 1;
    for (int32_t L = 1; L <= MaxCodeLength; ++L) {
        // Left is the number of codes still free at this length. Lengths 1, 2, 2 give 1, then 0, a
        // complete code; three codes of length 1 give -1 and are refused.
        Left = Left * 2 - LengthCount[L];
        if (Left < 0) return false;
    }

    int32_t Offsets[MaxCodeLength + 2] = {};
    for (int32_t L = 1; L <= MaxCodeLength; ++L) Offsets[L + 1] = Offsets[L] + LengthCount[L];
    const int32_t Codes = Offsets[MaxCodeLength + 1];
    int32_t Sorted[288];
    for (int32_t S = 0; S < Count; ++S)
        if (Lengths[S] != 0) Sorted[Offsets[Lengths[S]]++] = S;

    const uint32_t PrimarySize = 1u << PrimaryBits;
    // A complete code fills every slot itself.
    const bool Incomplete = Left != 0;
    const uint32_t Invalid = MakeEntry(fkInvalid, 0, 0);
    if (Incomplete) std::fill_n(FEntries.begin(), PrimarySize, Invalid);
    uint32_t Next = PrimarySize;
    uint32_t Code = 0; // canonical code, left-aligned to MaxCodeLength bits
    for (int32_t I = 0; I < Codes;) {
        const int32_t Symbol = Sorted[I];
        const int32_t Length = Lengths[Symbol];
        const uint32_t Reversed = Reverse(Code >> (MaxCodeLength - Length), Length);
        const uint32_t Entry = WithCodeLength(SymbolEntries[Symbol], Length);
        if (Length <= PrimaryBits) {
            // The bits above a short code belong to what follows it, so its entry is repeated at
            // each index that ends in the code: 10 reverses to 01 and fills 1, 5, 9 and so on.
            for (uint32_t Index = Reversed; Index < PrimarySize; Index += 1u << Length)
                FEntries[Index] = Entry;
            Code += 1u << (MaxCodeLength - Length);
            ++I;
            continue;
        }
        // A new slot: its codes run while the first PrimaryBits bits stay the same.
        const uint32_t Prefix = Code >> (MaxCodeLength - PrimaryBits);
        int32_t Last = I;
        uint32_t Probe = Code;
        for (int32_t J = I; J < Codes && Probe >> (MaxCodeLength - PrimaryBits) == Prefix; ++J) {
            Last = J;
            Probe += 1u << (MaxCodeLength - Lengths[Sorted[J]]);
        }
        const int32_t SubBits = Lengths[Sorted[Last]] - PrimaryBits;
        const uint32_t SubSize = 1u << SubBits;
        if (Next + SubSize > Capacity) return false;
        // A link's value is the start of its second-level table, and its length field is the
        // number of bits that index it.
        const uint32_t Link = MakeEntry(fkLink, Next, 0) | static_cast<uint32_t>(SubBits) << 8;
        FEntries[Reversed & (PrimarySize - 1)] = Link;
        if (Incomplete) std::fill_n(FEntries.begin() + Next, SubSize, Invalid);
        for (; I <= Last; ++I) {
            const int32_t S = Sorted[I];
            const int32_t L = Lengths[S];
            // The first PrimaryBits bits have already selected the slot, so the shift drops them.
            // In a second level of 2 bits, a code one bit longer than PrimaryBits fills two
            // entries. The entry still carries the full length L.
            const uint32_t R = Reverse(Code >> (MaxCodeLength - L), L) >> PrimaryBits;
            for (uint32_t Index = R; Index < SubSize; Index += 1u << (L - PrimaryBits))
                FEntries[Next + Index] = WithCodeLength(SymbolEntries[S], L);
            Code += 1u << (MaxCodeLength - L);
        }
        Next += SubSize;
    }
    return true;
}

bool TAbDfFastDecodeTable::BuildLiteralLength(const int32_t* Lengths, int32_t Count, bool UseDeflate64) {
    static const auto Entries = [](bool Deflate64) {
        std::array<uint32_t, 288> E{};
        for (uint32_t S = 0; S < 256; ++S) E[S] = MakeEntry(fkLiteral, S, 0);
        E[256] = MakeEntry(fkEndOfBlock, 0, 0);
        for (uint32_t S = 257; S < 285; ++S)
            E[S] = MakeEntry(fkValue, static_cast<uint32_t>(LengthBase[S - 257]), LengthExtraBits[S - 257]);
        E[285] = Deflate64 ? MakeEntry(fkValue, Deflate64LengthBase285, 16) : MakeEntry(fkValue, 258, 0);
        // The fixed tree gives these two symbols codes too, so they need entries that decode as
        // invalid.
        E[286] = E[287] = MakeEntry(fkInvalid, 0, 0);
        return E;
    };
    static const std::array<uint32_t, 288> Plain = Entries(false), Wide = Entries(true);
    return Build(Lengths, Count, LiteralPrimaryBits, (UseDeflate64 ? Wide : Plain).data());
}

bool TAbDfFastDecodeTable::BuildDistance(const int32_t* Lengths, int32_t Count, bool UseDeflate64) {
    static const auto Entries = [](bool Deflate64) {
        std::array<uint32_t, 32> E{};
        // Plain Deflate uses distance symbols 0-29; 30 and 31 have a meaning just in the 64
        // KiB-window variant.
        for (uint32_t S = 0; S < 32; ++S)
            E[S] = S >= 30 && !Deflate64
                       ? MakeEntry(fkInvalid, 0, 0)
                       : MakeEntry(fkValue, static_cast<uint32_t>(DistanceBase[S]), DistanceExtraBits[S]);
        return E;
    };
    static const std::array<uint32_t, 32> Plain = Entries(false), Wide = Entries(true);
    return Build(Lengths, Count, DistancePrimaryBits, (UseDeflate64 ? Wide : Plain).data());
}

const TAbDfFastDecodeTable& FastStaticLiteralTable(bool UseDeflate64) {
    static const auto Make = [](bool Deflate64) {
        int32_t Lengths[288];
        std::fill(Lengths, Lengths + 144, 8);
        std::fill(Lengths + 144, Lengths + 256, 9);
        std::fill(Lengths + 256, Lengths + 280, 7);
        // Symbols 286 and 287 need lengths as well, since without them the code would be
        // incomplete.
        std::fill(Lengths + 280, Lengths + 288, 8);
        TAbDfFastDecodeTable Table;
        Table.BuildLiteralLength(Lengths, 288, Deflate64);
        return Table;
    };
    static const TAbDfFastDecodeTable Plain = Make(false), Wide = Make(true);
    return UseDeflate64 ? Wide : Plain;
}

const TAbDfFastDecodeTable& FastStaticDistanceTable(bool UseDeflate64) {
    static const auto Make = [](bool Deflate64) {
        int32_t Lengths[32];
        std::fill(Lengths, Lengths + 32, 5);
        TAbDfFastDecodeTable Table;
        Table.BuildDistance(Lengths, 32, Deflate64);
        return Table;
    };
    static const TAbDfFastDecodeTable Plain = Make(false), Wide = Make(true);
    return UseDeflate64 ? Wide : Plain;
}
