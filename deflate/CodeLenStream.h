// The run-length coding of a dynamic block's code lengths: symbols 0-15 stand
// for themselves, 16 repeats the previous length 3-6 times, 17 and 18 give runs
// of 3-10 and 11-138 zeros. Runs may pass from the literal/length lengths into
// the distance lengths. A run symbol is kept with its extra value.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class TAbDfDecodeHuffmanTree;
class TAbDfOutBitStream;

class TAbDfCodeLenStream {
public:
    static constexpr int SymbolCount = 19;

    // Cuts Count lengths into runs, counting every symbol written.
    void MakeRuns(const int32_t* Lengths, int Count);
    // Writes the symbols with the code-length tree, each run symbol followed by its extra value.
    void WriteRuns(TAbDfOutBitStream& BitStream, const TAbDfDecodeHuffmanTree& Tree) const;

    const std::array<uint32_t, SymbolCount>& Frequencies() const { return FFrequencies; }
    // The symbols in order; a run symbol is followed by its extra value.
    const std::vector<uint8_t>& Symbols() const { return FSymbols; }

private:
    void Put(int Symbol);
    void PutRun(int Symbol, int Extra);

    std::array<uint32_t, SymbolCount> FFrequencies{};
    std::vector<uint8_t> FSymbols;
};
