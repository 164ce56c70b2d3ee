// Canonical code construction: codes of each length are numbered in symbol
// order after all shorter codes. A decode entry belongs at every table index
// whose low bits equal the (reversed) code, so one look-up of the longest
// code's length finds any symbol. The table is grown length by length: the
// part built so far is doubled by a copy, then the codes of the new length
// go in, each at one index. That writes every entry once, by block copies.
#include "deflate/HuffmanTree.h"

#include "deflate/DeflateTables.h"

#include <algorithm>
#include <array>
#include <string>

namespace {
// Runs at compile time, as its use for a constexpr array requires. Bit 0 moves to bit 7 and so on,
// so byte 6 (00000110) becomes 0x60.
constexpr std::array<uint8_t, 256> MakeByteReversal() {
    std::array<uint8_t, 256> Table{};
    for (int I = 0; I < 256; ++I) {
        int R = 0;
        for (int Bit = 0; Bit < 8; ++Bit)
            if (I & (1 << Bit)) R |= 0x80 >> Bit;
        Table[I] = static_cast<uint8_t>(R);
    }
    return Table;
}
constexpr std::array<uint8_t, 256> ByteReversal = MakeByteReversal();

// Reverses all 16 bits with two byte look-ups, then shifts out what lies beyond Length. Code 6
// (110) of length 3 gives 0x6000, and shifting right by 13 leaves 3 (011).
uint32_t ReverseBits(uint32_t Code, int32_t Length) {
    const uint32_t Reversed16 = (ByteReversal[Code & 0xFF] << 8) | ByteReversal[(Code >> 8) & 0xFF];
    return Reversed16 >> (16 - Length);
}

constexpr int32_t MaxCodeLength = 15;
} // namespace

TAbDfDecodeHuffmanTree::TAbDfDecodeHuffmanTree(int32_t AlphabetSize, int32_t DefMaxCodeLen,
                                               TAbHuffmanTreeUsage Usage)
    : FAlphabetSize(AlphabetSize), FDefMaxCodeLen(DefMaxCodeLen), FUsage(Usage) {
    if (AlphabetSize < 2)
        throw EAssertionFailed(
            "TAbDfDecodeHuffmanTree.Create: a huffman tree must be for at least two symbols");
    // A decoding-only tree keeps FEncodes empty, which is how Encode recognises that it has no
    // codes to give.
    if (Usage != huDecoding) FEncodes.assign(AlphabetSize, 0);
}

void TAbDfDecodeHuffmanTree::Build(const int32_t* CodeLens, int32_t StartInx, int32_t Count,
                                   const uint8_t* ExtraBits, int32_t ExtraBitsStart) {
    const int32_t* Lengths = CodeLens + StartInx;
    std::array<int32_t, MaxCodeLength + 1> LengthCount{};
    FLookupBitLength = 0;
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Length = Lengths[I];
        // Must come before the counting, since Length indexes a 16-entry array.
        if (Length < 0 || Length > FDefMaxCodeLen || Length > MaxCodeLength)
            throw EAssertionFailed("TAbDfDecodeHuffmanTree.Build: a code length is greater than " +
                                   std::to_string(FDefMaxCodeLen));
        ++LengthCount[Length];
        if (Length > FLookupBitLength) FLookupBitLength = Length;
    }

    // Symbols of length 0 have no code; left counted, they would push the first code away from
    // zero.
    LengthCount[0] = 0;
    std::array<uint32_t, MaxCodeLength + 1> NextCode{};
    uint32_t Code = 0;
    // With the fixed literal lengths (24 codes of 7 bits, 152 of 8, 112 of 9) the first codes are
    // 0, (0 + 24) * 2 = 48 and (48 + 152) * 2 = 400.
    for (int32_t L = 1; L <= FDefMaxCodeLen; ++L) {
        Code = (Code + LengthCount[L - 1]) << 1;
        NextCode[L] = Code;
    }

    // Decode entries with their table index, grouped by code length.
    struct Placed {
        uint32_t Index, Entry;
    };
    // GroupEnd[L] first holds where group L starts; placing each symbol advances it, so it has
    // become the group's end when the table is filled.
    std::array<int32_t, MaxCodeLength + 2> GroupEnd{};
    for (int32_t L = 1; L <= MaxCodeLength; ++L) GroupEnd[L + 1] = GroupEnd[L] + LengthCount[L];
    std::vector<Placed> ByLength(GroupEnd[MaxCodeLength + 1]);
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Length = Lengths[I];
        if (Length == 0) {
            if (FUsage != huDecoding) FEncodes[I] = UnusedHuffmanEntry;
            continue;
        }
        // In an over-subscribed code the number can outgrow Length bits. The reversal drops the
        // excess high bits, so the index stays below 2^Length and inside the table.
        const uint32_t Reversed = ReverseBits(NextCode[Length]++ & 0xFFFF, Length);
        const uint32_t Extra =
            (ExtraBits != nullptr && I >= ExtraBitsStart) ? ExtraBits[I - ExtraBitsStart] : 0;
        const uint32_t LengthAndExtra = (static_cast<uint32_t>(Length) << 16) | (Extra << 24);
        if (FUsage != huDecoding) FEncodes[I] = Reversed | LengthAndExtra;
        ByLength[GroupEnd[Length]++] = {Reversed, static_cast<uint32_t>(I) | LengthAndExtra};
    }
    if (FUsage == huEncoding) return;

    const uint32_t Size = 1u << FLookupBitLength;
    FDecodes.resize(Size);
    // Marks the index bits beyond the table, which Decode refuses. With no codes at all, Size is 1
    // and only index 0 passes.
    FIndexMask = ~(Size - 1);
    uint32_t* Table = FDecodes.data();
    // The copies below spread this seed to every slot that no code fills.
    Table[0] = UnusedHuffmanEntry;
    size_t Next = 0;
    for (int32_t L = 1; L <= FLookupBitLength; ++L) {
        const uint32_t Half = 1u << (L - 1);
        // The new index bit does not matter to shorter codes, so they repeat in the upper half: a
        // 1-bit code at index 0 also appears at index 2 once L is 2.
        std::copy_n(Table, Half, Table + Half);
        for (; Next < static_cast<size_t>(GroupEnd[L]); ++Next)
            Table[ByLength[Next].Index] = ByLength[Next].Entry;
    }
}

void TAbDfDecodeHuffmanTree::FailEncode(int32_t Symbol) const {
    if (Symbol < 0 || Symbol >= FAlphabetSize)
        throw EAssertionFailed(
            "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that is not in the alphabet");
    throw EAssertionFailed("TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that was not used");
}

namespace {
TAbDfDecodeHuffmanTree MakeStaticLiteralTree() {
    int32_t Lengths[288];
    // Symbols 286 and 287 need lengths too: without them the 9-bit codes would start at 396
    // instead of 400.
    for (int32_t I = 0; I < 288; ++I) Lengths[I] = I < 144 ? 8 : I < 256 ? 9 : I < 280 ? 7 : 8;
    TAbDfDecodeHuffmanTree Tree(288, 15, huBoth);
    Tree.Build(Lengths, 0, 288, LengthExtraBits, FirstLengthSymbol);
    return Tree;
}

TAbDfDecodeHuffmanTree MakeStaticDistanceTree() {
    int32_t Lengths[32];
    // Thirty-two codes of 5 bits fill the code exactly, each equal to its symbol before reversal.
    for (int32_t& Length : Lengths) Length = 5;
    TAbDfDecodeHuffmanTree Tree(32, 15, huBoth);
    Tree.Build(Lengths, 0, 32, DistanceExtraBits, 0);
    return Tree;
}
} // namespace

const TAbDfDecodeHuffmanTree& AbStaticLiteralTree() {
    // Built on the first call; C++ makes this initialisation thread-safe, and later callers share
    // the constant tree.
    static const TAbDfDecodeHuffmanTree Tree = MakeStaticLiteralTree();
    return Tree;
}

const TAbDfDecodeHuffmanTree& AbStaticDistanceTree() {
    static const TAbDfDecodeHuffmanTree Tree = MakeStaticDistanceTree();
    return Tree;
}
