// The tokens of one Deflate block: literals and matches in order, with the
// symbol frequencies that size and code the block, and the rule that says when
// the block is full. A token keeps its symbols and extra values as translated
// when it was put, so coding it is table reads only; the buffer has room for
// the few tokens the encoder adds after the full signal. Putting a token is
// inline: the encoder's loop does it once per token, and the full rule needs
// its costly part only every 8192 tokens.
#pragma once

#include <array>
#include <cstdint>

#include "deflate/InputWindow.h"
#include "deflate/ThreadKeptVector.h"
#include "deflate/Translator.h"

class TAbDfDecodeHuffmanTree;
class TAbDfOutBitStream;

namespace LZStreamTables {
// The value below a length's extra bits, by length symbol - 257. Symbol 285
// keeps the length above the variant's base 3; without the variant it has no
// extra bits and the value goes unused.
inline constexpr std::array<int32_t, 29> LengthExtraBase = [] {
    std::array<int32_t, 29> Base{};
    for (int I = 0; I < 28; ++I) Base[I] = LengthBase[I];
    Base[28] = Deflate64LengthBase285;
    return Base;
}();
} // namespace LZStreamTables

class TAbDfLZStream {
public:
    static constexpr int LitLenSymbols = 286;
    static constexpr int DistanceSymbols = 32;

    TAbDfLZStream(TAbDfInputWindow& Window, bool Deflate64);

    // Empties the block; BlockStart is the position of the first byte the next token covers.
    void Restart(int32_t BlockStart);
    // Both give true when the block is full. They run once per token in the
    // encoder's loop, which some compilers would otherwise call out of line.
    [[gnu::always_inline]] bool PutLiteral(uint8_t Literal) {
        FTokens->push_back(MakeToken(Literal, 0, NoDistance, 0));
        ++FLitLenFreq[Literal];
        ++FCoveredBytes;
        return IsFull();
    }
    [[gnu::always_inline]] bool PutMatch(int32_t Length, int32_t Distance) {
        const int S = TAbDfTranslator::LengthSymbol(Length);
        const int D = TAbDfTranslator::DistanceSymbol(Distance);
        FTokens->push_back(MakeToken(S, Length - LZStreamTables::LengthExtraBase[S - FirstLengthSymbol], D,
                                     Distance - TAbDfTranslator::DistanceBase(D)));
        ++FMatchCount;
        ++FLitLenFreq[S];
        ++FDistanceFreq[D];
        FCoveredBytes += Length;
        return IsFull();
    }

    int32_t CoveredBytes() const { return FCoveredBytes; }
    const std::array<uint32_t, LitLenSymbols>& LitLenFrequencies() const { return FLitLenFreq; }
    const std::array<uint32_t, DistanceSymbols>& DistanceFrequencies() const { return FDistanceFreq; }
    // Bits of the block's tokens under the fixed trees, without the block header.
    int64_t StaticBitCount() const;
    // Reads the next Count source bytes of the block, for a stored block.
    void ReadCoveredBytes(void* Buffer, int32_t Count);
    // Writes every token with the given trees; not the end-of-block symbol.
    void Encode(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree, bool Deflate64,
                const TAbDfDecodeHuffmanTree& DistanceTree) const;

private:
    // One word per token, 16 bits each from the bottom: literal/length symbol,
    // length extra value, distance symbol, distance extra value. A literal has
    // the distance symbol NoDistance, which codes to nothing.
    using Token = uint64_t;
    static constexpr int NoDistance = DistanceSymbols;
    static Token MakeToken(int LitLen, int32_t LengthExtra, int Distance, int32_t DistanceExtra) {
        return static_cast<uint64_t>(LitLen) | static_cast<uint64_t>(LengthExtra) << 16 |
               static_cast<uint64_t>(Distance) << 32 | static_cast<uint64_t>(DistanceExtra) << 48;
    }
    static constexpr int32_t MaxTokens = 32768;
    static constexpr int32_t CheckEvery = 8192;

    bool IsFull() const {
        const auto Tokens = static_cast<int32_t>(FTokens->size());
        return (Tokens >= MaxTokens || Tokens % CheckEvery == 0) && IsFullAtCheck();
    }
    bool IsFullAtCheck() const;

    TAbDfInputWindow& FWindow;
    bool FDeflate64;
    TAbDfThreadKeptVector<Token, TAbDfLZStream> FTokens;
    std::array<uint32_t, LitLenSymbols> FLitLenFreq{};
    std::array<uint32_t, DistanceSymbols> FDistanceFreq{};
    int32_t FMatchCount = 0;
    int32_t FCoveredBytes = 0;
    int32_t FStartOffset = 0;
};
