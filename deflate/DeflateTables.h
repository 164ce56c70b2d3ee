// The length and distance tables of the Deflate format with the 64 KiB-window
// variant: extra-bit counts (indexed from the first length symbol 257 and from
// distance symbol 0) and base values. Length symbol 285 carries 16 extra bits
// and base 3 in the variant, 258 without extra bits otherwise; symbols 286 and
// 287 carry the marker 99 and never occur in valid data.
#pragma once

#include <cstdint>

inline constexpr int32_t FirstLengthSymbol = 257;
inline constexpr int32_t EndOfBlockSymbol = 256;
inline constexpr uint8_t InvalidExtraBits = 99;

inline constexpr uint8_t LengthExtraBits[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2, 2,
                                                3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99};

inline constexpr int32_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Base of length symbol 285 in the 64 KiB-window variant.
inline constexpr int32_t Deflate64LengthBase285 = 3;

inline constexpr uint8_t DistanceExtraBits[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                  7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

inline constexpr int32_t DistanceBase[32] = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};

// The order in which a dynamic block lists the code-length code's lengths.
inline constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
