// The tokens of one Deflate block: literals and matches in order, with the
// symbol frequencies that size and code the block, and the rule that says when
// the block is full. Tokens are kept as (length, distance) pairs, distance 0
// marking a literal whose byte is the length; the buffer has room for the few
// tokens the encoder adds after the full signal.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "deflate/InputWindow.h"

class TAbDfDecodeHuffmanTree;
class TAbDfOutBitStream;

class TAbDfLZStream {
public:
    static constexpr int kLitLenSymbols = 286;
    static constexpr int kDistanceSymbols = 32;

    TAbDfLZStream(TAbDfInputWindow& Window, bool Deflate64);

    // Empties the block; BlockStart is the position of the first byte the next token covers.
    void Restart(int32_t BlockStart);
    // Both give true when the block is full.
    bool PutLiteral(uint8_t Literal);
    bool PutMatch(int32_t Length, int32_t Distance);

    int32_t CoveredBytes() const { return FCoveredBytes; }
    const std::array<uint32_t, kLitLenSymbols>& LitLenFrequencies() const { return FLitLenFreq; }
    const std::array<uint32_t, kDistanceSymbols>& DistanceFrequencies() const { return FDistanceFreq; }
    // Bits of the block's tokens under the fixed trees, without the block header.
    int64_t StaticBitCount() const;
    // Reads the next Count source bytes of the block, for a stored block.
    void ReadCoveredBytes(void* Buffer, int32_t Count);
    // Writes every token with the given trees; not the end-of-block symbol.
    void Encode(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree, bool Deflate64,
                const TAbDfDecodeHuffmanTree& DistanceTree) const;

private:
    struct Token {
        uint32_t Length;   // the byte of a literal
        uint32_t Distance; // 0 for a literal
    };
    static constexpr int32_t kMaxTokens = 32768;

    bool IsFull() const;

    TAbDfInputWindow& FWindow;
    bool FDeflate64;
    std::vector<Token> FTokens;
    std::array<uint32_t, kLitLenSymbols> FLitLenFreq{};
    std::array<uint32_t, kDistanceSymbols> FDistanceFreq{};
    int32_t FLiteralCount = 0;
    int32_t FMatchCount = 0;
    int32_t FCoveredBytes = 0;
    int32_t FStartOffset = 0;
};
