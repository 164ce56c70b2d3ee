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

// The length field of a stored block has 16 bits, which makes this the largest piece.
constexpr int32_t MaxStoredPiece = 65535;

} // namespace

// Splits the bytes into pieces, each a complete stored block with its own header. 70000 bytes
// become pieces of 65535 and 4465, and only the second can carry the final flag. A ByteCount of 0
// writes nothing at all, not even a header.
void WriteStoredBlock(bool Final, TAbDfLZStream& LZStream, TAbDfOutBitStream& BitStream, int32_t ByteCount) {
    std::vector<uint8_t> Piece(static_cast<std::size_t>(std::min(ByteCount, MaxStoredPiece)));
    while (ByteCount > 0) {
        const int32_t Count = std::min(ByteCount, MaxStoredPiece);
        // Reduced before the header is written, so that zero marks the last piece.
        ByteCount -= Count;
        BitStream.WriteBits(Final && ByteCount == 0 ? 1 : 0, 3);
        // Deflate starts the length field of a stored block on a byte boundary.
        BitStream.PadToByte();
        // The length, low byte first, then its one's complement: 4465 is 0x1171 and gives 71 11 8E
        // EE.
        const uint8_t Header[4] = {static_cast<uint8_t>(Count), static_cast<uint8_t>(Count >> 8),
                                   static_cast<uint8_t>(~Count), static_cast<uint8_t>(~Count >> 8)};
        BitStream.WriteBuffer(Header, 4);
        LZStream.ReadCoveredBytes(Piece.data(), Count);
        BitStream.WriteBuffer(Piece.data(), Count);
    }
}

// Both Huffman block kinds must end with this symbol, encoded with the same literal/length tree as
// their data. Stored blocks have none, since their length is explicit.
void WriteEndOfBlock(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& LitLenTree) {
    const uint32_t Entry = LitLenTree.Encode(EndOfBlockSymbol);
    BitStream.WriteBits(EntryCode(Entry), EntryCodeLength(Entry));
}

void WriteStaticBlock(bool Final, bool Deflate64, TAbDfLZStream& LZStream, TAbDfOutBitStream& BitStream) {
    // The lowest bit is the final flag and the next two are the block type, here 1: 1 + 1 * 2 = 3.
    BitStream.WriteBits(Final ? 3 : 2, 3);
    LZStream.Encode(BitStream, AbStaticLiteralTree(), Deflate64, AbStaticDistanceTree());
    WriteEndOfBlock(BitStream, AbStaticLiteralTree());
}

int64_t CalcDynamicBitCount(bool Deflate64, const std::array<uint32_t, 286>& LitLenFreq,
                            const std::array<uint32_t, 32>& DistanceFreq, int HCLEN, int HDIST, int HLIT,
                            const int32_t* CodeLenCodeLengths, const int32_t* CodeLengths,
                            const std::array<uint32_t, 19>& RunFreq) {
    // The 14 bits are the three counts of 5, 5 and 4 bits; each transmitted code-length length
    // takes 3 more.
    int64_t Bits = 14 + 3 * HCLEN;
    // Symbols 16, 17 and 18 are the run codes, followed by 2, 3 and 7 extra bits.
    Bits += int64_t{RunFreq[16]} * (CodeLenCodeLengths[16] + 2);
    Bits += int64_t{RunFreq[17]} * (CodeLenCodeLengths[17] + 3);
    Bits += int64_t{RunFreq[18]} * (CodeLenCodeLengths[18] + 7);
    // Starts at the fourth position because the first three in the transmission order are 16, 17
    // and 18, already counted above.
    for (int Position = 4; Position <= HCLEN; ++Position) {
        const int Symbol = CodeLengthOrder[Position - 1];
        if (Symbol > 15)
            throw EAssertionFailed("CalcDynamicBitCount: the index array of codelengths is corrupted");
        Bits += int64_t{RunFreq[Symbol]} * CodeLenCodeLengths[Symbol];
    }
    for (int S = 0; S < HLIT; ++S) {
        // Symbol 285 is added separately because its extra bits depend on the format: none in
        // Deflate, 16 in Deflate64.
        if (S == 285) continue;
        const int Extra = S >= FirstLengthSymbol ? LengthExtraBits[S - FirstLengthSymbol] : 0;
        Bits += int64_t{LitLenFreq[S]} * (CodeLengths[S] + Extra);
    }
    if (HLIT == 286) Bits += int64_t{LitLenFreq[285]} * (CodeLengths[285] + (Deflate64 ? 16 : 0));
    // Distance lengths start at index HLIT, directly behind the literal/length ones.
    for (int D = 0; D < HDIST; ++D)
        Bits += int64_t{DistanceFreq[D]} * (CodeLengths[HLIT + D] + DistanceExtraBits[D]);
    return Bits;
}

// Derives all code lengths from the symbol counts first, which is enough to size the block. The
// trees are built only once the dynamic form has been chosen.
void WriteDynamicBlock(bool Final, bool Deflate64, bool Choose, TAbDfLZStream& LZStream,
                       TAbDfOutBitStream& BitStream) {
    const auto& LitLenFreq = LZStream.LitLenFrequencies();
    const auto& DistanceFreq = LZStream.DistanceFrequencies();

    std::array<int32_t, 286 + 32> Lengths{};
    GenerateCodeLengths(15, LitLenFreq.data(), 286, Lengths.data(), 0);
    // Drops unused symbols at the end. The header stores HLIT - 257, so the end-of-block symbol
    // must have been counted and HLIT stay at 257 or more.
    int HLIT = 286;
    while (Lengths[HLIT - 1] == 0) --HLIT;
    // Placed right behind the trimmed literal lengths, because the format run-length codes both
    // sets as one sequence. The array has room for 286 + 32 even if nothing is trimmed.
    GenerateCodeLengths(15, DistanceFreq.data(), 32, Lengths.data(), HLIT);
    int HDIST = 32;
    while (Lengths[HLIT + HDIST - 1] == 0) --HDIST;

    TAbDfCodeLenStream Runs;
    Runs.MakeRuns(Lengths.data(), HLIT + HDIST);
    std::array<int32_t, 19> CodeLenCodeLengths{};
    // The limit is 7 because these lengths are sent in 3 bits each.
    GenerateCodeLengths(7, Runs.Frequencies().data(), 19, CodeLenCodeLengths.data(), 0);
    // At least four lengths are sent, as the header stores HCLEN - 4.
    int HCLEN = 19;
    while (HCLEN > 4 && CodeLenCodeLengths[CodeLengthOrder[HCLEN - 1]] == 0) --HCLEN;

    if (Choose) {
        const int64_t DynamicBits =
            CalcDynamicBitCount(Deflate64, LitLenFreq, DistanceFreq, HCLEN, HDIST, HLIT,
                                CodeLenCodeLengths.data(), Lengths.data(), Runs.Frequencies());
        const int64_t FixedBits = LZStream.StaticBitCount();
        // Four bytes stand for the length field and its complement, so 100 covered bytes cost 832
        // bits. The 3 header bits are left out here as in DynamicBits.
        const int64_t StoredBits = (int64_t{LZStream.CoveredBytes()} + 4) * 8;
        // With fixed 800, dynamic 850 and stored 832 bits, the fixed block is written. The strict
        // comparisons decide the ties.
        if (FixedBits < DynamicBits) {
            if (StoredBits < FixedBits)
                WriteStoredBlock(Final, LZStream, BitStream, LZStream.CoveredBytes());
            else
                WriteStaticBlock(Final, Deflate64, LZStream, BitStream);
            return;
        }
        // Reached when the dynamic form is no larger than the fixed one, so only the stored form
        // can still beat it.
        if (StoredBits < DynamicBits) {
            WriteStoredBlock(Final, LZStream, BitStream, LZStream.CoveredBytes());
            return;
        }
    }

    TAbDfDecodeHuffmanTree CodeLenTree(19, 7, huEncoding);
    CodeLenTree.Build(CodeLenCodeLengths.data(), 0, 19, nullptr, 19);
    TAbDfDecodeHuffmanTree LitLenTree(286, 15, huEncoding);
    LitLenTree.Build(Lengths.data(), 0, HLIT, LengthExtraBits, FirstLengthSymbol);
    // Plain Deflate has 30 distance symbols; Deflate64 also uses 30 and 31.
    TAbDfDecodeHuffmanTree DistanceTree(Deflate64 ? 32 : 30, 15, huEncoding);
    DistanceTree.Build(Lengths.data(), HLIT, HDIST, DistanceExtraBits, 0);

    BitStream.WriteBits(Final ? 5 : 4, 3);
    // Packs the counts into 5, 5 and 4 bits, lowest first. HLIT 286, HDIST 30 and HCLEN 19 give 29
    // + 29 * 32 + 15 * 1024 = 16317.
    BitStream.WriteBits(static_cast<uint32_t>((HLIT - 257) + (HDIST - 1) * 32 + (HCLEN - 4) * 1024), 14);
    for (int Position = 0; Position < HCLEN; ++Position)
        BitStream.WriteBits(static_cast<uint32_t>(CodeLenCodeLengths[CodeLengthOrder[Position]]), 3);
    // A decoder needs the code lengths before it can read any data, so the runs go out first, then
    // the symbols, then the end-of-block code.
    Runs.WriteRuns(BitStream, CodeLenTree);
    LZStream.Encode(BitStream, LitLenTree, Deflate64, DistanceTree);
    WriteEndOfBlock(BitStream, LitLenTree);
}
