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
    FTokens->reserve(MaxTokens + 8);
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
    const auto Tokens = static_cast<int32_t>(FTokens->size());
    const int32_t LiteralCount = Tokens - FMatchCount;
    // Cut early when the block is mostly literals yet would code to less than half its size.
    if (Tokens % CheckEvery == 0 && FMatchCount < LiteralCount) {
        int64_t Bits = 13 * int64_t{FMatchCount} + 8 * int64_t{LiteralCount};
        for (int D = 4; D < DistanceSymbols; ++D)
            Bits += int64_t{FDistanceFreq[D]} * TAbDfTranslator::DistanceExtraBits(D);
        if (Bits / 8 < FCoveredBytes / 2) return true;
    }
    return FMatchCount >= MaxTokens || Tokens >= MaxTokens;
}

int64_t TAbDfLZStream::StaticBitCount() const {
    int64_t Bits = 0;
    for (int S = 0; S < LitLenSymbols; ++S) {
        int Width;
        if (S < 144)
            Width = 8;
        else if (S < 256)
            Width = 9;
        else if (S == 256)
            Width = 7;
        else if (S < 280)
            Width = 7 + TAbDfTranslator::LengthExtraBits(S);
        else if (S < 285)
            Width = 8 + TAbDfTranslator::LengthExtraBits(S);
        else
            Width = FDeflate64 ? 24 : 8;
        Bits += int64_t{FLitLenFreq[S]} * Width;
    }
    for (int D = 0; D < DistanceSymbols; ++D)
        Bits += int64_t{FDistanceFreq[D]} * (5 + TAbDfTranslator::DistanceExtraBits(D));
    return Bits;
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
    std::array<uint32_t, Size> Table;
    Table.fill(UnusedHuffmanEntry);
    const std::span<const uint32_t> Entries = Tree.EncodeTable();
    std::copy_n(Entries.begin(), std::min(Entries.size(), Size), Table.begin());
    return Table;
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
    const auto LitLenCodes = PaddedEncodeTable<LitLenSymbols>(LitLenTree);
    std::array<uint8_t, LitLenSymbols> LengthExtras{};
    std::array<uint16_t, LitLenSymbols> LengthExtraMask{};
    for (int S = FirstLengthSymbol; S < LitLenSymbols; ++S) {
        LengthExtras[S] = S == 285 ? (Deflate64 ? 16 : 0) : TAbDfTranslator::LengthExtraBits(S);
        LengthExtraMask[S] = static_cast<uint16_t>((1u << LengthExtras[S]) - 1);
    }
    auto DistanceCodes = PaddedEncodeTable<DistanceSymbols + 1>(DistanceTree);
    if (!Deflate64) DistanceCodes[30] = DistanceCodes[31] = UnusedHuffmanEntry;
    DistanceCodes[NoDistance] = 0;
    std::array<uint8_t, DistanceSymbols + 1> DistanceExtras{};
    for (int D = 0; D < DistanceSymbols; ++D) DistanceExtras[D] = TAbDfTranslator::DistanceExtraBits(D);

    TAbDfOutBitStream::TLocalWriter Out(BitStream);
    Out.StoreBytes();
    for (const Token Packed : *FTokens) {
        const uint32_t S = Packed & 0xFFFF;
        // The tree's own Encode reports a symbol outside its alphabet or without a code.
        if (LitLenCodes[S] == UnusedHuffmanEntry) [[unlikely]]
            LitLenTree.Encode(static_cast<int32_t>(S));
        const int32_t Length = EntryCodeLength(LitLenCodes[S]);
        Out.Add(EntryCode(LitLenCodes[S]) | ((Packed >> 16) & LengthExtraMask[S]) << Length,
                Length + LengthExtras[S]);
        // A Deflate64 length and distance may need 60 bits.
        if (Deflate64) Out.StoreBytes();

        const auto D = static_cast<uint32_t>(Packed >> 32) & 0xFFFF;
        if (DistanceCodes[D] == UnusedHuffmanEntry) [[unlikely]]
            RefuseDistance(D, Deflate64, DistanceTree);
        const int32_t DistanceLength = EntryCodeLength(DistanceCodes[D]);
        Out.Add(EntryCode(DistanceCodes[D]) | (Packed >> 48) << DistanceLength,
                DistanceLength + DistanceExtras[D]);
        Out.StoreBytes();
    }
}
