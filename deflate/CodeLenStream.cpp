// Run cutting and writing of code lengths.
#include "deflate/CodeLenStream.h"

#include <algorithm>

#include "deflate/HuffmanTree.h"
#include "deflate/OutBitStream.h"

void TAbDfCodeLenStream::Put(int Symbol) {
    FSymbols.push_back(static_cast<uint8_t>(Symbol));
    ++FFrequencies[Symbol];
}

void TAbDfCodeLenStream::PutRun(int Symbol, int Extra) {
    Put(Symbol);
    FSymbols.push_back(static_cast<uint8_t>(Extra));
}

void TAbDfCodeLenStream::MakeRuns(const int32_t* Lengths, int Count) {
    int i = 0;
    while (i < Count) {
        const int32_t value = Lengths[i];
        int run = 1;
        while (i + run < Count && Lengths[i + run] == value) ++run;
        i += run;

        int left = run;
        if (run >= 3 && value == 0) {
            while (left >= 3) {
                if (left <= 10) {
                    PutRun(17, left - 3);
                    left = 0;
                } else {
                    const int k = std::min(left, 138);
                    PutRun(18, k - 11);
                    left -= k;
                }
            }
        } else if (run >= 3) {
            Put(value);
            left = run - 1;
            while (left >= 3) {
                const int k = std::min(left, 6);
                PutRun(16, k - 3);
                left -= k;
            }
        }
        for (; left > 0; --left) Put(value);
    }
}

void TAbDfCodeLenStream::WriteRuns(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& Tree) const {
    static constexpr int kExtraBits[3] = {2, 3, 7};
    for (std::size_t i = 0; i < FSymbols.size(); ++i) {
        const int symbol = FSymbols[i];
        const uint32_t entry = Tree.Encode(symbol);
        BitStream.WriteBits(entry & 0xFFFF, (entry >> 16) & 0xFF);
        if (symbol >= 16) BitStream.WriteBits(FSymbols[++i], kExtraBits[symbol - 16]);
    }
}
