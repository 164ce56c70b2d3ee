// An overflow-safe percentage for progress reports.
#pragma once

#include <cstdint>

// Part of Whole as 0..100, truncated. Wholes above 16,384,000 are scaled down
// by 256 first; a whole of 0 or less gives 0, a part at or above the whole
// 100, a negative part 0.
uint8_t PercentOf(int32_t Part, int32_t Whole);
