// Length-limited Huffman code lengths by package-merge. The order in which
// equal weights are sorted decides which symbols get the shorter codes, so the
// sort is a fixed Hoare quicksort and a leaf goes before a package of equal
// weight; the resulting lengths are part of the compressed format's bytes.
#pragma once

#include <cstdint>

// Fills Lengths[Start .. Start + Count - 1] with code lengths of at most
// MaxLength bits for the Count weights. No used symbol, or one, gives length 1.
void GenerateCodeLengths(int MaxLength, const uint32_t* Weights, int Count, int32_t* Lengths, int Start);
