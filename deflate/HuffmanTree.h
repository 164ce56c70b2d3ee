// TAbDfDecodeHuffmanTree: the canonical Huffman code of one alphabet as flat
// tables. Decoding is a single look-up of LookupBitLength() bits (taken least
// significant bit first); encoding gives each symbol its code already
// bit-reversed for least-significant-bit-first output.
//
// Entry layout (both tables): bits 0-15 symbol (decode) or reversed code
// (encode), bits 16-23 code length, bits 24-31 extra-bit count. Entries no code
// fills are all ones (symbol 65535, length 255).
#pragma once

#include "platform/Exceptions.h"

#include <cstdint>
#include <span>
#include <vector>

enum TAbHuffmanTreeUsage { huEncoding, huDecoding, huBoth };

inline constexpr uint32_t UnusedHuffmanEntry = 0xFFFFFFFFu;

inline constexpr uint32_t EntrySymbol(uint32_t Entry) {
    return Entry & 0xFFFF;
}
inline constexpr uint32_t EntryCode(uint32_t Entry) {
    return Entry & 0xFFFF;
}
inline constexpr int32_t EntryCodeLength(uint32_t Entry) {
    return (Entry >> 16) & 0xFF;
}
inline constexpr int32_t EntryExtraBits(uint32_t Entry) {
    return Entry >> 24;
}

class TAbDfDecodeHuffmanTree {
public:
    TAbDfDecodeHuffmanTree(int32_t AlphabetSize, int32_t DefMaxCodeLen, TAbHuffmanTreeUsage Usage);

    // Builds the code from Count lengths starting at CodeLens[StartInx]; symbols
    // from ExtraBitsStart on take their extra-bit count from
    // ExtraBits[symbol - ExtraBitsStart] (ExtraBits may be null when none has any).
    void Build(const int32_t* CodeLens, int32_t StartInx, int32_t Count, const uint8_t* ExtraBits,
               int32_t ExtraBitsStart);

    uint32_t Decode(uint32_t Index) const {
        if ((Index & FIndexMask) != 0)
            throw EAssertionFailed("TAbDfDecodeHuffmanTree.Decode: trying to decode too many bits, use "
                                   "LookupBitLength property");
        return FDecodes[Index];
    }
    uint32_t Encode(int32_t Symbol) const {
        // A decoding-only tree has no encode entries: every symbol counts as unused.
        if (static_cast<uint32_t>(Symbol) >= FEncodes.size() || FEncodes[Symbol] == UnusedHuffmanEntry)
            [[unlikely]]
            FailEncode(Symbol);
        return FEncodes[Symbol];
    }
    // The encode entries by symbol, for loops that make Encode's checks themselves.
    std::span<const uint32_t> EncodeTable() const { return FEncodes; }
    // The 2^LookupBitLength() decode entries, for loops that mask their index themselves.
    const uint32_t* DecodeTable() const { return FDecodes.data(); }

    int32_t LookupBitLength() const { return FLookupBitLength; }
    int32_t AlphabetSize() const { return FAlphabetSize; }

private:
    [[noreturn]] void FailEncode(int32_t Symbol) const;

    int32_t FAlphabetSize;
    std::vector<uint32_t> FDecodes;
    int32_t FDefMaxCodeLen;
    std::vector<uint32_t> FEncodes;
    uint32_t FIndexMask = 0;
    int32_t FLookupBitLength = 0;
    TAbHuffmanTreeUsage FUsage;
};

// The two fixed trees of the format (literal/length over 288 symbols,
// distance over 32), built once and shared by the decoder and the encoder.
const TAbDfDecodeHuffmanTree& AbStaticLiteralTree();
const TAbDfDecodeHuffmanTree& AbStaticDistanceTree();
