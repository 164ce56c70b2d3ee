// Damaged streams: every cut, flipped bits and random bytes end in
// EAbInflateError or in some output, never in a crash or a hang (the
// sanitizer build checks the memory accesses).
#include "InflateHelpers.h"

#include "deflate/DeflateExceptions.h"

#include <gtest/gtest.h>

using namespace inflate_test;

namespace {
// Inflates damaged input in both variants; only EAbInflateError may escape.
void InflateDamaged(const Bytes& Damaged) {
    for (int32_t Options : {15, 15 | dfoDeflate64}) {
        try {
            InflateBytes(Damaged, Options);
        } catch (const EAbInflateError&) {
        }
    }
}
} // namespace

TEST(InflateRobustness, EveryTruncationFails) {
    const Bytes Data = SampleText(20000);
    for (int Level : {1, 6}) {
        const Bytes Compressed = ZlibDeflate(Data, Level);
        for (size_t Cut = 0; Cut < Compressed.size(); Cut += 1 + Cut / 50) {
            const Bytes Truncated(Compressed.begin(), Compressed.begin() + Cut);
            EXPECT_THROW(InflateBytes(Truncated), EAbInflateError) << "cut at " << Cut;
        }
    }
}

TEST(InflateRobustness, FlippedBitsAndRandomBytes) {
    const Bytes Data = SampleBinary(30000);
    std::mt19937 Random(5);
    for (int Level : {0, 1, 9}) {
        const Bytes Compressed = ZlibDeflate(Data, Level);
        for (int Trial = 0; Trial < 80; ++Trial) {
            Bytes Damaged = Compressed;
            for (int Flip = 0; Flip <= Trial % 3; ++Flip)
                Damaged[Random() % Damaged.size()] ^= static_cast<uint8_t>(1u << (Random() % 8));
            InflateDamaged(Damaged);
        }
    }
    for (int Trial = 0; Trial < 200; ++Trial) InflateDamaged(SampleRandom(1 + Random() % 3000, Trial));
}
