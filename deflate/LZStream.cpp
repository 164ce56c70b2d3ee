// Token collection, the block-full rule, the fixed-tree size and token coding.
#include "deflate/LZStream.h"

#include <algorithm>
#include <span>

#include "deflate/HuffmanTree.h"
#include "deflate/OutBitStream.h"
#include "deflate/Translator.h"
#include "platform/Exceptions.h"

TAbDfLZStream::TAbDfLZStream(TAbDfInputWindow& Window, bool Deflate64)
    : FWindow(Window), FDeflate64(Deflate64) {
    // The loop adds up to two tokens after the full signal, and the source's last bytes unchecked.
    FTokens->reserve(kMaxTokens + 8);
    Restart(Window.Position());
}

void TAbDfLZStream::Restart(int32_t BlockStart) {
    FTokens->clear();
    FMatchCount = 0;
    FCoveredBytes = 0;
    FStartOffset = BlockStart;
    FLitLenFreq.fill(0);
    FDistanceFreq.fill(0);
    FLitLenFreq[256] = 1;
}

bool TAbDfLZStream::IsFullAtCheck() const {
    const auto tokens = static_cast<int32_t>(FTokens->size());
    const int32_t literalCount = tokens - FMatchCount;
    // Cut early when the block is mostly literals yet would code to less than half its size.
    if (tokens % kCheckEvery == 0 && FMatchCount < literalCount) {
        int64_t bits = 13 * int64_t{FMatchCount} + 8 * int64_t{literalCount};
        for (int d = 4; d < kDistanceSymbols; ++d)
            bits += int64_t{FDistanceFreq[d]} * TAbDfTranslator::DistanceExtraBits(d);
        if (bits / 8 < FCoveredBytes / 2) return true;
    }
    return FMatchCount >= kMaxTokens || tokens >= kMaxTokens;
}

int64_t TAbDfLZStream::StaticBitCount() const {
    int64_t bits = 0;
    for (int s = 0; s < kLitLenSymbols; ++s) {
        int width;
        if (s < 144)
            width = 8;
        else if (s < 256)
            width = 9;
        else if (s == 256)
            width = 7;
        else if (s < 280)
            width = 7 + TAbDfTranslator::LengthExtraBits(s);
        else if (s < 285)
            width = 8 + TAbDfTranslator::LengthExtraBits(s);
        else
            width = FDeflate64 ? 24 : 8;
        bits += int64_t{FLitLenFreq[s]} * width;
    }
    for (int d = 0; d < kDistanceSymbols; ++d)
        bits += int64_t{FDistanceFreq[d]} * (5 + TAbDfTranslator::DistanceExtraBits(d));
    return bits;
}

void TAbDfLZStream::ReadCoveredBytes(void* Buffer, int32_t Count) {
    FWindow.ReadSourceAt(Buffer, Count, FStartOffset);
    // Positions count modulo 2^32 past 2 GiB.
    FStartOffset = static_cast<int32_t>(static_cast<uint32_t>(FStartOffset) + static_cast<uint32_t>(Count));
}

namespace {
// A tree's encode entries padded with unused ones up to Size, so that one read
// and one test per symbol find any symbol Encode would refuse.
template <std::size_t Size> std::array<uint32_t, Size> PaddedEncodeTable(const TAbDfDecodeHuffmanTree& Tree) {
    std::array<uint32_t, Size> table;
    table.fill(UnusedHuffmanEntry);
    const std::span<const uint32_t> entries = Tree.EncodeTable();
    std::copy_n(entries.begin(), std::min(entries.size(), Size), table.begin());
    return table;
}

// Throws the error a distance symbol without a code stands for.
void RefuseDistance(uint32_t Symbol, bool Deflate64, const TAbDfDecodeHuffmanTree& DistanceTree) {
    if (!Deflate64 && Symbol >= 30)
        throw EAssertionFailed(
            "TAbDfLZStream.Encode: a Deflate64 distance symbol has been generated for Deflate");
    DistanceTree.Encode(static_cast<int32_t>(Symbol));
}
} // namespace

// Literals and matches go through the same steps, a literal's distance part
// being empty, and the bits go out as whole bytes after each token: the loop
// has no branch that depends on the data.
void TAbDfLZStream::Encode(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree,
                           bool Deflate64, const TAbDfDecodeHuffmanTree& DistanceTree) const {
    const auto litLen = PaddedEncodeTable<kLitLenSymbols>(LitLenTree);
    std::array<uint8_t, kLitLenSymbols> lengthExtraBits{};
    std::array<uint16_t, kLitLenSymbols> lengthExtraMask{};
    for (int s = FirstLengthSymbol; s < kLitLenSymbols; ++s) {
        lengthExtraBits[s] = s == 285 ? (Deflate64 ? 16 : 0) : TAbDfTranslator::LengthExtraBits(s);
        lengthExtraMask[s] = static_cast<uint16_t>((1u << lengthExtraBits[s]) - 1);
    }
    auto distances = PaddedEncodeTable<kDistanceSymbols + 1>(DistanceTree);
    if (!Deflate64) distances[30] = distances[31] = UnusedHuffmanEntry;
    distances[kNoDistance] = 0;
    std::array<uint8_t, kDistanceSymbols + 1> distanceExtraBits{};
    for (int d = 0; d < kDistanceSymbols; ++d) distanceExtraBits[d] = TAbDfTranslator::DistanceExtraBits(d);

    TAbDfOutBitStream::TLocalWriter out(BitStream);
    out.StoreBytes();
    for (const Token t : *FTokens) {
        const uint32_t s = t & 0xFFFF;
        // The tree's own Encode reports a symbol outside its alphabet or without a code.
        if (litLen[s] == UnusedHuffmanEntry) [[unlikely]]
            LitLenTree.Encode(static_cast<int32_t>(s));
        const int32_t length = EntryCodeLength(litLen[s]);
        out.Add(EntryCode(litLen[s]) | ((t >> 16) & lengthExtraMask[s]) << length,
                length + lengthExtraBits[s]);
        // A Deflate64 length and distance may need 60 bits.
        if (Deflate64) out.StoreBytes();

        const auto d = static_cast<uint32_t>(t >> 32) & 0xFFFF;
        if (distances[d] == UnusedHuffmanEntry) [[unlikely]]
            RefuseDistance(d, Deflate64, DistanceTree);
        const int32_t distanceLength = EntryCodeLength(distances[d]);
        out.Add(EntryCode(distances[d]) | (t >> 48) << distanceLength, distanceLength + distanceExtraBits[d]);
        out.StoreBytes();
    }
}
