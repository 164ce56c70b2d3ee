// Canonical code tables: the fixed trees, small hand-checked codes, incomplete
// codes and the internal checks.
#include "deflate/HuffmanTree.h"

#include "deflate/DeflateTables.h"

#include <gtest/gtest.h>

namespace {
// Mirrors the low Length bits of Code. Deflate sends Huffman codes from their top bit, while the
// tables are indexed with the first bit read in bit 0: 00110000 (0x30) becomes 00001100 (0x0C).
uint32_t Reverse(uint32_t Code, int Length) {
    uint32_t R = 0;
    for (int I = 0; I < Length; ++I) R |= ((Code >> I) & 1) << (Length - 1 - I);
    return R;
}
} // namespace

TEST(HuffmanTree, FixedTrees) {
    const TAbDfDecodeHuffmanTree& Literals = AbStaticLiteralTree();
    const TAbDfDecodeHuffmanTree& Distances = AbStaticDistanceTree();
    // The longest fixed literal code has 9 bits, so the table holds 512 entries and 512 is the
    // first index out of range.
    EXPECT_EQ(Literals.LookupBitLength(), 9);
    EXPECT_EQ(Distances.LookupBitLength(), 5);
    EXPECT_THROW(Literals.Decode(512), EAssertionFailed);
    EXPECT_THROW(Distances.Decode(32), EAssertionFailed);
    // Symbol 0 is 00110000 and symbol 256 is 0000000 (RFC 1951, 3.2.6).
    EXPECT_EQ(Literals.Decode(Reverse(0x30, 8)), 0u | (8u << 16));
    // Bit 8 already belongs to the next code, so an 8-bit code must fill both entries that differ
    // there.
    EXPECT_EQ(Literals.Decode(Reverse(0x30, 8) | 0x100), 0u | (8u << 16));
    EXPECT_EQ(Literals.Decode(0), 256u | (7u << 16));
    const uint32_t Length285 = Literals.Decode(Reverse(0xC5, 8));
    EXPECT_EQ(EntrySymbol(Length285), 285u);
    // The tree stores the 64 KiB variant's 16 extra bits even though plain Deflate reads none
    // after 285.
    EXPECT_EQ(EntryExtraBits(Length285), 16);
    const uint32_t Symbol286 = Literals.Encode(286);
    EXPECT_EQ(EntryCodeLength(Symbol286), 8);
    EXPECT_EQ(EntryExtraBits(Symbol286), InvalidExtraBits);
    EXPECT_EQ(Literals.Encode(144), Reverse(0x190, 9) | (9u << 16));
    const uint32_t Distance31 = Distances.Decode(Reverse(31, 5));
    EXPECT_EQ(EntrySymbol(Distance31), 31u);
    EXPECT_EQ(EntryExtraBits(Distance31), 14);
}

TEST(HuffmanTree, DecodeAndEncodeAgree) {
    // RFC 1951's example: A-H with lengths 3,3,3,3,3,2,4,4 give F=00, A=010 ... H=1111.
    const int32_t Lengths[] = {9, 3, 3, 3, 3, 3, 2, 4, 4};
    TAbDfDecodeHuffmanTree Tree(8, 15, huBoth);
    // Reading starts at index 1; the 9 in front must be skipped, or it would shift every symbol.
    Tree.Build(Lengths, 1, 8, nullptr, 0);
    ASSERT_EQ(Tree.LookupBitLength(), 4);
    // Canonical codes: length 2 starts at 0, length 3 at (0 + 1) << 1 = 2, length 4 at (2 + 5) <<
    // 1 = 14.
    const uint32_t Codes[] = {2, 3, 4, 5, 6, 0, 14, 15};
    for (int32_t Symbol = 0; Symbol < 8; ++Symbol) {
        const uint32_t Entry = Tree.Encode(Symbol);
        EXPECT_EQ(EntryCode(Entry), Reverse(Codes[Symbol], Lengths[Symbol + 1]));
        EXPECT_EQ(EntryCodeLength(Entry), Lengths[Symbol + 1]);
        // Sets the index bits above the code: a 3-bit code is tried with High 0 and 8, a 2-bit one
        // with 0, 4, 8 and 12.
        for (uint32_t High = 0; High < 16; High += 1u << Lengths[Symbol + 1])
            EXPECT_EQ(EntrySymbol(Tree.Decode(EntryCode(Entry) | High)), static_cast<uint32_t>(Symbol));
    }
}

TEST(HuffmanTree, SmallAndIncompleteCodes) {
    const int32_t OneBit[] = {1, 1};
    TAbDfDecodeHuffmanTree Pair(2, 7, huDecoding);
    Pair.Build(OneBit, 0, 2, nullptr, 0);
    // The table is sized by the longest length present, not by the limit of 7, so index 2 is out
    // of range.
    EXPECT_EQ(Pair.LookupBitLength(), 1);
    EXPECT_EQ(Pair.Decode(1), 1u | (1u << 16));
    EXPECT_THROW(Pair.Decode(2), EAssertionFailed);

    // One code of length 2 leaves three of four indexes empty.
    const int32_t Incomplete[] = {0, 2, 0};
    TAbDfDecodeHuffmanTree Tree(3, 15, huBoth);
    Tree.Build(Incomplete, 0, 3, nullptr, 0);
    EXPECT_EQ(Tree.Decode(0), 1u | (2u << 16));
    for (uint32_t Index : {1u, 2u, 3u}) EXPECT_EQ(Tree.Decode(Index), UnusedHuffmanEntry);
    // Symbol 0 has length 0 and hence no code; 3 lies past the three symbols.
    EXPECT_THROW(Tree.Encode(0), EAssertionFailed);
    EXPECT_THROW(Tree.Encode(3), EAssertionFailed);
    TAbDfDecodeHuffmanTree DecodeOnly(3, 15, huDecoding);
    DecodeOnly.Build(Incomplete, 0, 3, nullptr, 0);
    EXPECT_THROW(DecodeOnly.Encode(1), EAssertionFailed);

    // Rebuilding the same tree with a complete code overwrites the old entries.
    const int32_t Complete[] = {1, 2, 2};
    Tree.Build(Complete, 0, 3, nullptr, 0);
    // Index 3 was unused before the rebuild; now it is code 11, symbol 2.
    EXPECT_EQ(EntrySymbol(Tree.Decode(3)), 2u);
}

TEST(HuffmanTree, InternalChecks) {
    EXPECT_THROW(TAbDfDecodeHuffmanTree(1, 15, huBoth), EAssertionFailed);
    const int32_t TooLong[] = {8, 1};
    TAbDfDecodeHuffmanTree Tree(2, 7, huBoth);
    // Caught by hand because the message is compared too; FAIL reports a Build that returns.
    try {
        Tree.Build(TooLong, 0, 2, nullptr, 0);
        FAIL();
    } catch (const EAssertionFailed& E) {
        EXPECT_EQ(E.Message(), "TAbDfDecodeHuffmanTree.Build: a code length is greater than 7");
    }
}
