/*
 * Computes a clamped percentage, rounding both values to units of 256 when the whole is large.
 */
#include "archive/PercentOf.h"

uint8_t PercentOf(int64_t Part, int64_t Whole) {
    int64_t P = Part, W = Whole;
    if (W > 0xFA0000) {
        P = (P + 128) >> 8;
        W = (W + 128) >> 8;
    }
    if (W <= 0 || P <= 0) return 0;
    if (P >= W) return 100;
    return static_cast<uint8_t>(P * 100 / W);
}
