// Canonical code construction: codes of each length are numbered in symbol
// order after all shorter codes. A decode entry is stored at every table index
// whose low bits equal the code, so one look-up of the longest code's length
// finds any symbol. The all-ones fill is skipped when the code is complete,
// since every index is then written anyway.
#include "deflate/HuffmanTree.h"

#include "deflate/DeflateTables.h"

#include <array>
#include <string>

namespace {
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
    if (Usage != huDecoding) FEncodes.assign(AlphabetSize, 0);
}

void TAbDfDecodeHuffmanTree::Build(const int32_t* CodeLens, int32_t StartInx, int32_t Count,
                                   const uint8_t* ExtraBits, int32_t ExtraBitsStart) {
    const int32_t* Lengths = CodeLens + StartInx;
    std::array<int32_t, MaxCodeLength + 1> LengthCount{};
    FLookupBitLength = 0;
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Length = Lengths[I];
        if (Length < 0 || Length > FDefMaxCodeLen || Length > MaxCodeLength)
            throw EAssertionFailed("TAbDfDecodeHuffmanTree.Build: a code length is greater than " +
                                   std::to_string(FDefMaxCodeLen));
        ++LengthCount[Length];
        if (Length > FLookupBitLength) FLookupBitLength = Length;
    }

    const bool Decoding = FUsage != huEncoding;
    if (Decoding) {
        const uint32_t Size = 1u << FLookupBitLength;
        uint32_t Covered = 0;
        for (int32_t L = 1; L <= FLookupBitLength; ++L) Covered += LengthCount[L] << (FLookupBitLength - L);
        if (Covered != Size || FDecodes.size() != Size) FDecodes.assign(Size, UnusedHuffmanEntry);
        FIndexMask = ~(Size - 1);
    }

    LengthCount[0] = 0;
    std::array<uint32_t, MaxCodeLength + 1> NextCode{};
    uint32_t Code = 0;
    for (int32_t L = 1; L <= FDefMaxCodeLen && L <= MaxCodeLength; ++L) {
        Code = (Code + LengthCount[L - 1]) << 1;
        NextCode[L] = Code;
    }

    const uint32_t TableSize = Decoding ? static_cast<uint32_t>(FDecodes.size()) : 0;
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Length = Lengths[I];
        if (Length == 0) {
            if (FUsage != huDecoding) FEncodes[I] = UnusedHuffmanEntry;
            continue;
        }
        const uint32_t Reversed = ReverseBits(NextCode[Length] & 0xFFFF, Length);
        const uint32_t Extra =
            (ExtraBits != nullptr && I >= ExtraBitsStart) ? ExtraBits[I - ExtraBitsStart] : 0;
        const uint32_t LengthAndExtra = (static_cast<uint32_t>(Length) << 16) | (Extra << 24);
        if (FUsage != huDecoding) FEncodes[I] = Reversed | LengthAndExtra;
        if (Decoding) {
            const uint32_t Entry = static_cast<uint32_t>(I) | LengthAndExtra;
            for (uint32_t Index = Reversed; Index < TableSize; Index += 1u << Length) FDecodes[Index] = Entry;
        }
        ++NextCode[Length];
    }
}

uint32_t TAbDfDecodeHuffmanTree::Encode(int32_t Symbol) const {
    if (Symbol < 0 || Symbol >= FAlphabetSize)
        throw EAssertionFailed(
            "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that is not in the alphabet");
    const uint32_t Entry = FEncodes[Symbol];
    if (Entry == UnusedHuffmanEntry)
        throw EAssertionFailed("TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that was not used");
    return Entry;
}

namespace {
TAbDfDecodeHuffmanTree MakeStaticLiteralTree() {
    int32_t Lengths[288];
    for (int32_t I = 0; I < 288; ++I) Lengths[I] = I < 144 ? 8 : I < 256 ? 9 : I < 280 ? 7 : 8;
    TAbDfDecodeHuffmanTree Tree(288, 15, huBoth);
    Tree.Build(Lengths, 0, 288, LengthExtraBits, FirstLengthSymbol);
    return Tree;
}

TAbDfDecodeHuffmanTree MakeStaticDistanceTree() {
    int32_t Lengths[32];
    for (int32_t& Length : Lengths) Length = 5;
    TAbDfDecodeHuffmanTree Tree(32, 15, huBoth);
    Tree.Build(Lengths, 0, 32, DistanceExtraBits, 0);
    return Tree;
}
} // namespace

const TAbDfDecodeHuffmanTree& AbStaticLiteralTree() {
    static const TAbDfDecodeHuffmanTree Tree = MakeStaticLiteralTree();
    return Tree;
}

const TAbDfDecodeHuffmanTree& AbStaticDistanceTree() {
    static const TAbDfDecodeHuffmanTree Tree = MakeStaticDistanceTree();
    return Tree;
}
