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
    FTokens.reserve(kMaxTokens + 8);
    Restart(Window.Position());
}

void TAbDfLZStream::Restart(int32_t BlockStart) {
    FTokens.clear();
    FMatchCount = 0;
    FCoveredBytes = 0;
    FStartOffset = BlockStart;
    FLitLenFreq.fill(0);
    FDistanceFreq.fill(0);
    FLitLenFreq[256] = 1;
}

bool TAbDfLZStream::IsFullAtCheck() const {
    const auto tokens = static_cast<int32_t>(FTokens.size());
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
    FStartOffset += Count;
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
} // namespace

void TAbDfLZStream::Encode(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree,
                           bool Deflate64, const TAbDfDecodeHuffmanTree& DistanceTree) const {
    const auto litLen = PaddedEncodeTable<kLitLenSymbols>(LitLenTree);
    const auto distances = PaddedEncodeTable<kDistanceSymbols>(DistanceTree);
    for (const Token& t : FTokens) {
        const uint32_t s = t.LitLen;
        // The tree's own Encode reports a symbol outside its alphabet or without a code.
        if (litLen[s] == UnusedHuffmanEntry) [[unlikely]]
            LitLenTree.Encode(static_cast<int32_t>(s));
        uint64_t bits = EntryCode(litLen[s]);
        int32_t count = EntryCodeLength(litLen[s]);
        if (s < EndOfBlockSymbol) {
            BitStream.WriteCode(bits, count);
            continue;
        }
        if (s != 285) {
            bits |= uint64_t{t.LengthExtra} << count;
            count += TAbDfTranslator::LengthExtraBits(static_cast<int>(s));
        } else if (Deflate64) {
            bits |= uint64_t{t.LengthExtra} << count;
            count += 16;
        }
        BitStream.WriteCode(bits, count);

        const uint32_t d = t.Distance;
        if (!Deflate64 && d >= 30)
            throw EAssertionFailed(
                "TAbDfLZStream.Encode: a Deflate64 distance symbol has been generated for Deflate");
        if (distances[d] == UnusedHuffmanEntry) [[unlikely]]
            DistanceTree.Encode(static_cast<int32_t>(d));
        const uint32_t entry = distances[d];
        const int32_t length = EntryCodeLength(entry);
        BitStream.WriteCode(EntryCode(entry) | (uint64_t{t.DistanceExtra} << length),
                            length + TAbDfTranslator::DistanceExtraBits(static_cast<int>(d)));
    }
}
