// TAbDfFastDecodeTable: the decoder's two-level table for one complete prefix
// code. A first level indexed by the next PrimaryBits bits resolves every code
// up to that length in one look-up and stays in the first-level cache; longer
// codes go through a small second-level table found from the first. Entries
// carry what the decoder needs next: the literal byte, or the base length or
// distance with its extra-bit count, so no second table is read per symbol.
//
// Only complete codes are built. An incomplete or over-subscribed code (legal
// for a lone distance code, or corrupt) is left to the flat table of
// TAbDfDecodeHuffmanTree, whose exact reading of such codes stays the rule.
#pragma once

#include <array>
#include <cstdint>

// Entry: bits 0-7 code length, 8-12 extra bits (second-level bits for a
// link), 13-15 kind, 16-31 value (literal, base or second-level offset).
enum TAbDfFastKind : uint32_t { fkValue = 0, fkLiteral = 1, fkEndOfBlock = 2, fkLink = 3, fkInvalid = 4 };

inline constexpr uint32_t FastKind(uint32_t Entry) {
    return (Entry >> 13) & 7;
}
inline constexpr int32_t FastCodeLength(uint32_t Entry) {
    return static_cast<int32_t>(Entry & 0xFF);
}
inline constexpr int32_t FastExtraBits(uint32_t Entry) {
    return static_cast<int32_t>((Entry >> 8) & 0x1F);
}
inline constexpr uint32_t FastValue(uint32_t Entry) {
    return Entry >> 16;
}

class TAbDfFastDecodeTable {
public:
    // Room for the first level and the second levels of the complete codes
    // of up to 288 symbols and 15 bits; a code needing more is refused.
    static constexpr int32_t Capacity = 2048;

    // Literal/length code from Count lengths: symbols above 285 (only the fixed
    // code has them) decode as invalid. False when the code is not complete.
    bool BuildLiteralLength(const int32_t* Lengths, int32_t Count, bool UseDeflate64);
    // Distance code: without the 64 KiB variant symbols 30 and 31 decode as invalid.
    bool BuildDistance(const int32_t* Lengths, int32_t Count, bool UseDeflate64);

    int32_t PrimaryBits() const { return FPrimaryBits; }
    // The entry for the next bits of Bits (at least 15 bits of them valid).
    uint32_t Lookup(uint64_t Bits) const {
        const uint32_t Entry = FEntries[Bits & ((1u << FPrimaryBits) - 1)];
        if (FastKind(Entry) != fkLink) return Entry;
        return FEntries[FastValue(Entry) + ((Bits >> FPrimaryBits) & ((1u << FastExtraBits(Entry)) - 1))];
    }

private:
    // Symbol -> entry (code length filled in by Build).
    bool Build(const int32_t* Lengths, int32_t Count, int32_t PrimaryBits, const uint32_t* SymbolEntries);

    int32_t FPrimaryBits = 0;
    std::array<uint32_t, Capacity> FEntries;
};

// The fixed codes' tables, built once for each variant.
const TAbDfFastDecodeTable& FastStaticLiteralTable(bool UseDeflate64);
const TAbDfFastDecodeTable& FastStaticDistanceTable(bool UseDeflate64);
