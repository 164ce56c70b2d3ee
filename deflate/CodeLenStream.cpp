// Run cutting and writing of code lengths.
#include "deflate/CodeLenStream.h"

#include <algorithm>

#include "deflate/HuffmanTree.h"
#include "deflate/OutBitStream.h"

// Turns a list of Huffman code lengths into run symbols and later writes them as bits. MakeRuns
// appends to one byte list, where a run symbol is followed by its extra value, and counts the
// symbols but not the extras. WriteRuns walks that same list, so the cutting comes first.
void TAbDfCodeLenStream::Put(int Symbol) {
    FSymbols.push_back(static_cast<uint8_t>(Symbol));
    ++FFrequencies[Symbol];
}

void TAbDfCodeLenStream::PutRun(int Symbol, int Extra) {
    Put(Symbol);
    FSymbols.push_back(static_cast<uint8_t>(Extra));
}

void TAbDfCodeLenStream::MakeRuns(const int32_t* Lengths, int Count) {
    int I = 0;
    while (I < Count) {
        const int32_t Value = Lengths[I];
        int Run = 1;
        while (I + Run < Count && Lengths[I + Run] == Value) ++Run;
        I += Run;

        int Left = Run;
        if (Run >= 3 && Value == 0) {
            // A run of 140 zeros becomes an 18 for 138 (extra 127), and the 2 left are put singly
            // below.
            while (Left >= 3) {
                if (Left <= 10) {
                    PutRun(17, Left - 3);
                    Left = 0;
                } else {
                    const int K = std::min(Left, 138);
                    PutRun(18, K - 11);
                    Left -= K;
                }
            }
        } else if (Run >= 3) {
            // Symbol 16 repeats the previous length, so the value goes first: eight 5s give 5, a
            // 16 for six (extra 3) and one more 5.
            Put(Value);
            Left = Run - 1;
            while (Left >= 3) {
                const int K = std::min(Left, 6);
                PutRun(16, K - 3);
                Left -= K;
            }
        }
        for (; Left > 0; --Left) Put(Value);
    }
}

void TAbDfCodeLenStream::WriteRuns(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& Tree) const {
    static constexpr int RunExtraBits[3] = {2, 3, 7};
    for (std::size_t I = 0; I < FSymbols.size(); ++I) {
        const int Symbol = FSymbols[I];
        const uint32_t Entry = Tree.Encode(Symbol);
        BitStream.WriteBits(Entry & 0xFFFF, (Entry >> 16) & 0xFF);
        if (Symbol >= 16) BitStream.WriteBits(FSymbols[++I], RunExtraBits[Symbol - 16]);
    }
}
