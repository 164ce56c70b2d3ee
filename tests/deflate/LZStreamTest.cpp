// Symbol translation, the token buffer's full rule, its fixed-tree size and
// the checks made while coding its tokens.
#include "deflate/LZStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deflate/HuffmanTree.h"
#include "deflate/OutBitStream.h"
#include "deflate/Translator.h"
#include "platform/Exceptions.h"

namespace {

// Tests the path from match to coded bits: symbol translation, collecting tokens in TAbDfLZStream,
// and writing them with two Huffman trees. The translator is checked at the edges of its symbol
// ranges and then across the lengths below 258 and all distances. The LZStreamTest cases put
// tokens by hand, so the window they share serves construction and its contents do not matter.
// PutLiteral and PutMatch return the full signal, StaticBitCount prices the collected tokens for
// the fixed trees, and Encode writes them or throws.
TEST(Translator, LengthAndDistanceSymbols) {
    // 258 has symbol 285 to itself in Deflate, while 227 to 257 share 284. Deflate64 also uses 285
    // for every longer length.
    const std::pair<int32_t, int> lengths[] = {{3, 257},   {4, 258},    {10, 264},   {11, 265},  {12, 265},
                                               {13, 266},  {226, 283},  {227, 284},  {257, 284}, {258, 285},
                                               {259, 285}, {1000, 285}, {65536, 285}};
    for (auto [length, symbol] : lengths) EXPECT_EQ(TAbDfTranslator::LengthSymbol(length), symbol) << length;
    const std::pair<int32_t, int> distances[] = {
        {1, 0},      {4, 3},      {5, 4},      {6, 4},      {7, 5},      {256, 15},
        {257, 16},   {384, 16},   {385, 17},   {4096, 23},  {4097, 24},  {24576, 28},
        {24577, 29}, {32768, 29}, {32769, 30}, {49152, 30}, {49153, 31}, {65536, 31}};
    for (auto [distance, symbol] : distances)
        EXPECT_EQ(TAbDfTranslator::DistanceSymbol(distance), symbol) << distance;

    // Every length and distance falls between its symbol's base and the next base.
    for (int32_t length = 3; length < 258; ++length) {
        const int s = TAbDfTranslator::LengthSymbol(length);
        EXPECT_GE(length, TAbDfTranslator::LengthBase(s));
        EXPECT_LT(length - TAbDfTranslator::LengthBase(s), 1 << TAbDfTranslator::LengthExtraBits(s));
    }
    for (int32_t distance = 1; distance <= 65536; ++distance) {
        // For example, 300 gives symbol 16 with base 257 and 7 extra bits: 43 is below 128.
        const int d = TAbDfTranslator::DistanceSymbol(distance);
        EXPECT_GE(distance, TAbDfTranslator::DistanceBase(d));
        EXPECT_LT(distance - TAbDfTranslator::DistanceBase(d), 1 << TAbDfTranslator::DistanceExtraBits(d));
    }

    // The values just outside the valid ranges, 3 to 65536 for lengths and 1 to 65536 for
    // distances.
    EXPECT_THROW(TAbDfTranslator::LengthSymbol(2), EAssertionFailed);
    EXPECT_THROW(TAbDfTranslator::LengthSymbol(65537), EAssertionFailed);
    EXPECT_THROW(TAbDfTranslator::DistanceSymbol(0), EAssertionFailed);
    EXPECT_THROW(TAbDfTranslator::DistanceSymbol(65537), EAssertionFailed);
}

class LZStreamTest : public testing::Test {
protected:
    // Must be declared before Window, which is constructed from it.
    TMemoryStream Source;
    TAbDfInputWindow Window{Source, true, false, 32, 32768, 0};
};

TEST_F(LZStreamTest, FullAtThe32768thToken) {
    TAbDfLZStream literals(Window, false);
    // The loop passes 8192, 16384 and 24576 tokens, so it also shows that a block of literals
    // alone is not cut early there.
    for (int i = 1; i < 32768; ++i) ASSERT_FALSE(literals.PutLiteral(static_cast<uint8_t>(i * 7))) << i;
    EXPECT_TRUE(literals.PutLiteral(1));
    EXPECT_TRUE(literals.PutLiteral(2)); // stays full for the tokens the loop adds after the signal

    TAbDfLZStream matches(Window, false);
    // Matches alone are not mostly literal, so the early cut does not apply to them either.
    for (int i = 1; i < 32768; ++i) ASSERT_FALSE(matches.PutMatch(3 + i % 200, 1 + i % 1000)) << i;
    EXPECT_TRUE(matches.PutMatch(10, 10));
}

// At a multiple of 8192 tokens a mostly-literal block is cut when its quick
// estimate is below half the bytes it covers.
TEST_F(LZStreamTest, EarlyCutAtMultiplesOf8192Tokens) {
    struct Case {
        const char* Name;
        int MatchEvery; // every n-th token is a match
        int32_t MatchLength;
        int32_t Distance;
        bool Cut;
    };
    // With every third token a match, 8192 tokens are 2730 matches and 5462 literals. Length 20
    // then covers 60062 bytes, but length 3 just 13652, whose half is fewer than the tokens
    // themselves. Every second token gives 4096 of each, which does not count as mostly literal.
    const Case cases[] = {
        {"literals only", 0, 0, 0, false},
        {"as many matches as literals", 2, 20, 3, false},
        {"long matches among literals", 3, 20, 3, true},
        {"short matches among literals", 3, 3, 3, false},
        // Far distances add their extra bits to the estimate.
        {"far matches", 3, 8, 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAbDfLZStream block(Window, false);
        bool full = false;
        for (int i = 1; i <= 8192; ++i) {
            const bool match = c.MatchEvery != 0 && i % c.MatchEvery == 0;
            full = match ? block.PutMatch(c.MatchLength, c.Distance) : block.PutLiteral('a');
            // No token before the 8192nd may signal, whatever the mix.
            if (i < 8192) {
                ASSERT_FALSE(full);
            }
        }
        EXPECT_EQ(full, c.Cut);
        // Unlike the limit of 32768 tokens, the early cut is signalled for one token and is gone
        // at the next.
        EXPECT_FALSE(block.PutLiteral('a'));
    }
}

TEST_F(LZStreamTest, StaticBitCount) {
    TAbDfLZStream block(Window, false);
    // An empty block still counts its end symbol, but not the block header.
    EXPECT_EQ(block.StaticBitCount(), 7); // end of block
    // The fixed tree gives literals up to 143 8 bits and the rest 9, symbols 256 to 279 7 bits and
    // those from 280 8; each distance symbol takes 5. Extra bits come on top.
    block.PutLiteral(0);                  // 8
    block.PutLiteral(200);                // 9
    block.PutMatch(3, 1);                 // 7 + 0, 5 + 0
    block.PutMatch(20, 300);              // 269: 7 + 2, 16: 5 + 7
    block.PutMatch(258, 5);               // 285: 8, 4: 5 + 1
    block.PutMatch(250, 5);               // 284: 8 + 5, 5 + 1
    EXPECT_EQ(block.StaticBitCount(), 7 + 8 + 9 + 12 + 21 + 14 + 19);

    TAbDfLZStream wide(Window, true);
    // In Deflate64 symbol 285 carries 16 extra bits, so length 258 costs 24 bits here against 8
    // above.
    wide.PutMatch(258, 40000); // 285: 8 + 16, 30: 5 + 14
    EXPECT_EQ(wide.StaticBitCount(), 7 + 24 + 19);
    EXPECT_EQ(wide.CoveredBytes(), 258);
}

// Coding reads the trees' entries directly; a token the trees cannot code must
// still stop it with the tree's or the coder's own message.
TEST_F(LZStreamTest, EncodeRefusesTokensTheTreesCannotCode) {
    std::vector<int32_t> lengths(286, 9);
    // A length of 0 leaves 'b' without a code, while every other literal and length symbol can be
    // coded.
    lengths['b'] = 0;
    TAbDfDecodeHuffmanTree litLen(286, 15, huEncoding);
    litLen.Build(lengths.data(), 0, 286, nullptr, 0);
    // 30 symbols, 0 to 29, reach distance 32768; distance 40000 needs symbol 30.
    const std::vector<int32_t> distanceLengths(30, 5);
    TAbDfDecodeHuffmanTree distances(30, 15, huEncoding);
    distances.Build(distanceLengths.data(), 0, 30, nullptr, 0);

    struct Case {
        const char* Name;
        int32_t Length; // 0 for the literal 'b'
        int32_t Distance;
        bool Deflate64;
        std::string Message;
    };
    // Distance 40000 fails in two places: without the variant the coder refuses the symbol itself,
    // and with it the symbol reaches the tree, which has no entry for it.
    const Case cases[] = {
        {"literal without a code", 0, 0, false,
         "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that was not used"},
        {"far distance without the variant", 3, 40000, false,
         "TAbDfLZStream.Encode: a Deflate64 distance symbol has been generated for Deflate"},
        {"distance symbol beyond the tree", 3, 40000, true,
         "TAbDfDecodeHuffmanTree.Encode: trying to encode a symbol that is not in the alphabet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAbDfLZStream block(Window, c.Deflate64);
        // A token that can be coded comes first, so the error arises from the one after it.
        block.PutLiteral('a');
        if (c.Length == 0)
            block.PutLiteral('b');
        else
            block.PutMatch(c.Length, c.Distance);
        TMemoryStream target;
        TAbDfOutBitStream bits(target);
        // Caught by hand, since the message must be compared as well as the type.
        try {
            block.Encode(bits, litLen, c.Deflate64, distances);
            ADD_FAILURE() << "no error";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

} // namespace
