// Stored, fixed-tree and dynamic-tree block writers.
#include "deflate/BlockWriters.h"

#include <algorithm>
#include <vector>

#include "deflate/CodeLenStream.h"
#include "deflate/DeflateTables.h"
#include "deflate/HuffmanTree.h"
#include "deflate/LZStream.h"
#include "deflate/OutBitStream.h"
#include "deflate/PackageMerge.h"
#include "platform/Exceptions.h"

namespace {

constexpr int32_t kMaxStoredPiece = 65535;

} // namespace

void WriteStoredBlock(bool Final, TAbDfLZStream& LZStream, TAbDfOutBitStream& BitStream, int32_t ByteCount) {
    std::vector<uint8_t> piece(static_cast<std::size_t>(std::min(ByteCount, kMaxStoredPiece)));
    while (ByteCount > 0) {
        const int32_t count = std::min(ByteCount, kMaxStoredPiece);
        ByteCount -= count;
        BitStream.WriteBits(Final && ByteCount == 0 ? 1 : 0, 3);
        BitStream.PadToByte();
        const uint8_t header[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                   static_cast<uint8_t>(~count), static_cast<uint8_t>(~count >> 8)};
        BitStream.WriteBuffer(header, 4);
        LZStream.ReadCoveredBytes(piece.data(), count);
        BitStream.WriteBuffer(piece.data(), count);
    }
}

void WriteEndOfBlock(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree) {
    const uint32_t entry = LitLenTree.Encode(EndOfBlockSymbol);
    BitStream.WriteBits(EntryCode(entry), EntryCodeLength(entry));
}

void WriteStaticBlock(bool Final, bool Deflate64, TAbDfLZStream& LZStream, TAbDfOutBitStream& BitStream) {
    BitStream.WriteBits(Final ? 3 : 2, 3);
    LZStream.Encode(BitStream, AbStaticLiteralTree(), Deflate64, AbStaticDistanceTree());
    WriteEndOfBlock(BitStream, AbStaticLiteralTree());
}

int64_t CalcDynamicBitCount(bool Deflate64, const std::array<uint32_t, 286>& LitLenFreq,
                            const std::array<uint32_t, 32>& DistanceFreq, int HCLEN, int HDIST, int HLIT,
                            const int32_t* CodeLenCodeLengths, const int32_t* CodeLengths,
                            const std::array<uint32_t, 19>& RunFreq) {
    int64_t bits = 14 + 3 * HCLEN;
    bits += int64_t{RunFreq[16]} * (CodeLenCodeLengths[16] + 2);
    bits += int64_t{RunFreq[17]} * (CodeLenCodeLengths[17] + 3);
    bits += int64_t{RunFreq[18]} * (CodeLenCodeLengths[18] + 7);
    for (int position = 4; position <= HCLEN; ++position) {
        const int symbol = CodeLengthOrder[position - 1];
        if (symbol > 15)
            throw EAssertionFailed("CalcDynamicBitCount: the index array of codelengths is corrupted");
        bits += int64_t{RunFreq[symbol]} * CodeLenCodeLengths[symbol];
    }
    for (int s = 0; s < HLIT; ++s) {
        if (s == 285) continue;
        const int extra = s >= FirstLengthSymbol ? LengthExtraBits[s - FirstLengthSymbol] : 0;
        bits += int64_t{LitLenFreq[s]} * (CodeLengths[s] + extra);
    }
    if (HLIT == 286) bits += int64_t{LitLenFreq[285]} * (CodeLengths[285] + (Deflate64 ? 16 : 0));
    for (int d = 0; d < HDIST; ++d)
        bits += int64_t{DistanceFreq[d]} * (CodeLengths[HLIT + d] + DistanceExtraBits[d]);
    return bits;
}

void WriteDynamicBlock(bool Final, bool Deflate64, bool Choose, TAbDfLZStream& LZStream,
                       TAbDfOutBitStream& BitStream) {
    const auto& litLenFreq = LZStream.LitLenFrequencies();
    const auto& distanceFreq = LZStream.DistanceFrequencies();

    std::array<int32_t, 286 + 32> lengths{};
    GenerateCodeLengths(15, litLenFreq.data(), 286, lengths.data(), 0);
    int hlit = 286;
    while (lengths[hlit - 1] == 0) --hlit;
    GenerateCodeLengths(15, distanceFreq.data(), 32, lengths.data(), hlit);
    int hdist = 32;
    while (lengths[hlit + hdist - 1] == 0) --hdist;

    TAbDfCodeLenStream runs;
    runs.MakeRuns(lengths.data(), hlit + hdist);
    std::array<int32_t, 19> codeLenCodeLengths{};
    GenerateCodeLengths(7, runs.Frequencies().data(), 19, codeLenCodeLengths.data(), 0);
    int hclen = 19;
    while (hclen > 4 && codeLenCodeLengths[CodeLengthOrder[hclen - 1]] == 0) --hclen;

    if (Choose) {
        const int64_t dynamicBits =
            CalcDynamicBitCount(Deflate64, litLenFreq, distanceFreq, hclen, hdist, hlit,
                                codeLenCodeLengths.data(), lengths.data(), runs.Frequencies());
        const int64_t fixedBits = LZStream.StaticBitCount();
        const int64_t storedBits = (int64_t{LZStream.CoveredBytes()} + 4) * 8;
        if (fixedBits < dynamicBits) {
            if (storedBits < fixedBits)
                WriteStoredBlock(Final, LZStream, BitStream, LZStream.CoveredBytes());
            else
                WriteStaticBlock(Final, Deflate64, LZStream, BitStream);
            return;
        }
        if (storedBits < dynamicBits) {
            WriteStoredBlock(Final, LZStream, BitStream, LZStream.CoveredBytes());
            return;
        }
    }

    TAbDfDecodeHuffmanTree codeLenTree(19, 7, huEncoding);
    codeLenTree.Build(codeLenCodeLengths.data(), 0, 19, nullptr, 19);
    TAbDfDecodeHuffmanTree litLenTree(286, 15, huEncoding);
    litLenTree.Build(lengths.data(), 0, hlit, LengthExtraBits, FirstLengthSymbol);
    TAbDfDecodeHuffmanTree distanceTree(Deflate64 ? 32 : 30, 15, huEncoding);
    distanceTree.Build(lengths.data(), hlit, hdist, DistanceExtraBits, 0);

    BitStream.WriteBits(Final ? 5 : 4, 3);
    BitStream.WriteBits(static_cast<uint32_t>((hlit - 257) + (hdist - 1) * 32 + (hclen - 4) * 1024), 14);
    for (int position = 0; position < hclen; ++position)
        BitStream.WriteBits(static_cast<uint32_t>(codeLenCodeLengths[CodeLengthOrder[position]]), 3);
    runs.WriteRuns(BitStream, codeLenTree);
    LZStream.Encode(BitStream, litLenTree, Deflate64, distanceTree);
    WriteEndOfBlock(BitStream, litLenTree);
}
