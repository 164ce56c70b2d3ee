// TAbDfFastDecodeTable: the decoder's two-level table for one complete prefix
// code. A first level indexed by the next PrimaryBits bits resolves every code
// up to that length in one look-up and stays in the first-level cache; longer
// codes go through a small second-level table found from the first. Entries
// carry what the decoder needs next: the literal byte, or the base length or
// distance with its extra-bit count, so no second table is read per symbol.
//
// Complete and incomplete codes are built, the slots no code fills decoding
// as invalid. An over-subscribed code (corrupt) is refused and left to the flat
// table of TAbDfDecodeHuffmanTree, whose exact reading of such codes stays the
// rule.
#pragma once

#include <array>
#include <cstdint>

// Entry: bits 0-7 the bits a symbol takes (code length plus extra bits),
// 8-11 code length (second-level bits for a link), 12-15 kind, 16-31 value
// (literal, base or second-level offset). The extra bits' value is then
// (bits & mask(bits taken)) >> code length, with no table read per symbol.
// Literals carry one flag bit, and the end of block, invalid codes and links
// another, so the decoding loop tests one bit per case.
enum TAbDfFastKind : uint32_t {
    fkValue = 0,
    fkLiteral = 0x8000,
    fkEndOfBlock = 0x4000,
    fkInvalid = 0x5000,
    fkLink = 0x6000,
    fkKindMask = 0xF000,
    fkExceptional = 0x4000,
    fkLinkFlag = 0x2000
};

inline constexpr uint32_t FastKind(uint32_t Entry) {
    return Entry & fkKindMask;
}
inline constexpr int32_t FastBitsTaken(uint32_t Entry) {
    return static_cast<int32_t>(Entry & 0xFF);
}
inline constexpr int32_t FastCodeLength(uint32_t Entry) {
    return static_cast<int32_t>((Entry >> 8) & 0xF);
}
inline constexpr uint32_t FastValue(uint32_t Entry) {
    return Entry >> 16;
}
// Value plus extra bits, from the bits as they stood before the symbol was taken.
inline constexpr uint32_t FastValueWithExtra(uint32_t Entry, uint64_t Bits) {
    const uint64_t Taken = Bits & ((uint64_t{1} << FastBitsTaken(Entry)) - 1);
    return FastValue(Entry) + static_cast<uint32_t>(Taken >> FastCodeLength(Entry));
}

class TAbDfFastDecodeTable {
public:
    // Room for the first level and the second levels of the complete codes
    // of up to 288 symbols and 15 bits; a code needing more (only some
    // incomplete ones can) is refused.
    static constexpr int32_t Capacity = 2400;

    // Literal/length code from Count lengths: symbols above 285 (only the fixed
    // code has them) decode as invalid. False when the code is over-subscribed.
    bool BuildLiteralLength(const int32_t* Lengths, int32_t Count, bool UseDeflate64);
    // Distance code: without the 64 KiB variant symbols 30 and 31 decode as invalid.
    bool BuildDistance(const int32_t* Lengths, int32_t Count, bool UseDeflate64);

    // The first level's width of each kind of table.
    static constexpr int32_t LiteralPrimaryBits = 11;
    static constexpr int32_t DistancePrimaryBits = 8;

    // What look-ups read, copied out with the width fixed: the decoding loop
    // keeps it in a register, where the table's own fields would be reloaded
    // after every byte it stores.
    template <int32_t PrimaryBits> struct Reader {
        const uint32_t* Entries;
        // The entry for the next bits of Bits (at least 15 bits of them valid).
        uint32_t operator()(uint64_t Bits) const {
            const uint32_t Entry = Entries[Bits & ((1u << PrimaryBits) - 1)];
            if ((Entry & fkLinkFlag) == 0) [[likely]]
                return Entry;
            return Entries[FastValue(Entry) + ((Bits >> PrimaryBits) & ((1u << FastCodeLength(Entry)) - 1))];
        }
    };
    Reader<LiteralPrimaryBits> LiteralReader() const { return {FEntries.data()}; }
    Reader<DistancePrimaryBits> DistanceReader() const { return {FEntries.data()}; }

private:
    // Symbol -> entry (code length filled in by Build).
    bool Build(const int32_t* Lengths, int32_t Count, int32_t PrimaryBits, const uint32_t* SymbolEntries);

    std::array<uint32_t, Capacity> FEntries;
};

// The fixed codes' tables, built once for each variant.
const TAbDfFastDecodeTable& FastStaticLiteralTable(bool UseDeflate64);
const TAbDfFastDecodeTable& FastStaticDistanceTable(bool UseDeflate64);
