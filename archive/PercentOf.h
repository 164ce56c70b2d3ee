// The percentages of progress reports, in one place for every layer. Two
// roundings stay apart on purpose, since callers already see their values:
// the archive's item and span counts truncate (PercentOf), the coders and the
// stored copies round to the nearest (RoundedPercent).
#pragma once

#include <cstdint>

// Part of Whole as 0..100, truncated. Wholes above 16,384,000 are scaled down
// by 256 first; a whole of 0 or less gives 0, a part at or above the whole
// 100, a negative part 0.
uint8_t PercentOf(int64_t Part, int64_t Whole);

// Done as a share of Whole (> 0) in percent, rounded to the nearest integer,
// halves to even.
inline int32_t RoundedPercent(int64_t Done, int64_t Whole) {
    const int64_t Scaled = Done * 100;
    int64_t Quotient = Scaled / Whole;
    const int64_t Twice = 2 * (Scaled % Whole);
    if (Twice > Whole || (Twice == Whole && (Quotient & 1) != 0)) ++Quotient;
    return static_cast<int32_t>(Quotient);
}
