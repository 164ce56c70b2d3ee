// The progress percentage of the stored copies: rounded to the nearest integer,
// halves to even, where the coders' own progress truncates.
#pragma once

#include <cstdint>

// Done as a share of Whole (> 0) in percent.
inline uint8_t RoundedPercent(int64_t Done, int64_t Whole) {
    const int64_t Scaled = Done * 100;
    int64_t Quotient = Scaled / Whole;
    const int64_t Twice = 2 * (Scaled % Whole);
    if (Twice > Whole || (Twice == Whole && (Quotient & 1) != 0)) ++Quotient;
    return static_cast<uint8_t>(Quotient);
}
