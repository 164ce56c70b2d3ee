// Token collection, the block-full rule, the fixed-tree size and token coding.
#include "deflate/LZStream.h"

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
    FLiteralCount = 0;
    FMatchCount = 0;
    FCoveredBytes = 0;
    FStartOffset = BlockStart;
    FLitLenFreq.fill(0);
    FDistanceFreq.fill(0);
    FLitLenFreq[256] = 1;
}

bool TAbDfLZStream::PutLiteral(uint8_t Literal) {
    FTokens.push_back({Literal, 0});
    ++FLiteralCount;
    ++FLitLenFreq[Literal];
    ++FCoveredBytes;
    return IsFull();
}

bool TAbDfLZStream::PutMatch(int32_t Length, int32_t Distance) {
    FTokens.push_back({static_cast<uint32_t>(Length), static_cast<uint32_t>(Distance)});
    ++FMatchCount;
    ++FLitLenFreq[TAbDfTranslator::LengthSymbol(Length)];
    ++FDistanceFreq[TAbDfTranslator::DistanceSymbol(Distance)];
    FCoveredBytes += Length;
    return IsFull();
}

bool TAbDfLZStream::IsFull() const {
    const int32_t tokens = FLiteralCount + FMatchCount;
    // Cut early when the block is mostly literals yet would code to less than half its size.
    if (tokens % 8192 == 0 && FMatchCount < FLiteralCount) {
        int64_t bits = 13 * int64_t{FMatchCount} + 8 * int64_t{FLiteralCount};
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

void TAbDfLZStream::Encode(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree,
                           bool Deflate64, const TAbDfDecodeHuffmanTree& DistanceTree) const {
    auto put = [&BitStream](uint32_t Entry) { BitStream.WriteBits(Entry & 0xFFFF, (Entry >> 16) & 0xFF); };
    for (const Token& t : FTokens) {
        if (t.Distance == 0) {
            put(LitLenTree.Encode(static_cast<int>(t.Length)));
            continue;
        }
        const int32_t length = static_cast<int32_t>(t.Length);
        const int32_t distance = static_cast<int32_t>(t.Distance);
        const int s = TAbDfTranslator::LengthSymbol(length);
        put(LitLenTree.Encode(s));
        if (s == 285) {
            if (Deflate64) BitStream.WriteBits(static_cast<uint32_t>(length - 3), 16);
        } else if (const int extra = TAbDfTranslator::LengthExtraBits(s); extra > 0) {
            BitStream.WriteBits(static_cast<uint32_t>(length - TAbDfTranslator::LengthBase(s)), extra);
        }
        const int d = TAbDfTranslator::DistanceSymbol(distance);
        if (!Deflate64 && d >= 30)
            throw EAssertionFailed(
                "TAbDfLZStream.Encode: a Deflate64 distance symbol has been generated for Deflate");
        put(DistanceTree.Encode(d));
        if (const int extra = TAbDfTranslator::DistanceExtraBits(d); extra > 0)
            BitStream.WriteBits(static_cast<uint32_t>(distance - TAbDfTranslator::DistanceBase(d)), extra);
    }
}
