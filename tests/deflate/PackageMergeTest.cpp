// Code lengths by package-merge and the run coding of code lengths: the worked
// cases that pin the tie order, and the properties every result must have.
#include "deflate/PackageMerge.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "deflate/CodeLenStream.h"
#include "platform/Exceptions.h"

namespace {

// Runs GenerateCodeLengths on hand-worked and random weights, and MakeRuns on sequences of
// lengths. The helper Lengths puts a guard value on each side of the output and passes 1 as the
// first index, so a write outside the symbols' range shows up. The worked cases pin exact results
// where ties allow several, while the random rounds check properties any valid result has.
std::vector<int32_t> Lengths(int MaxLength, const std::vector<uint32_t>& Weights) {
    std::vector<int32_t> out(Weights.size() + 2, -1);
    GenerateCodeLengths(MaxLength, Weights.data(), static_cast<int>(Weights.size()), out.data(), 1);
    EXPECT_EQ(out.front(), -1);
    EXPECT_EQ(out.back(), -1);
    return {out.begin() + 1, out.end() - 1};
}

TEST(PackageMerge, WorkedCases) {
    struct Case {
        int MaxLength;
        std::vector<uint32_t> Weights;
        std::vector<int32_t> Expected;
    };
    // Seven equal weights within 3 bits need one length of 2 and six of 3, as 1/4 + 6/8 = 1; the
    // order of ties picks the third symbol. A single used symbol still gets length 1, and with no
    // used symbol the first one gets it.
    const Case cases[] = {
        {15, {1, 1, 1, 1}, {2, 2, 2, 2}},
        {15, {1, 1, 2}, {2, 2, 1}},
        // Equal weights: the sort's order decides which symbol gets the short code.
        {3, {1, 1, 1, 1, 1, 1, 1}, {3, 3, 2, 3, 3, 3, 3}},
        {15, {0, 0, 0}, {1, 0, 0}},
        {15, {0, 9, 0}, {0, 1, 0}},
        {15, {5, 0, 1}, {1, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lengths(c.MaxLength, c.Weights), c.Expected);
}

// Any set of weights gives a complete prefix code within the limit, with used symbols only.
TEST(PackageMerge, CompleteCodesWithinTheLimit) {
    // A fixed seed, so each run tests the same weights.
    std::mt19937 rng(31);
    for (int round = 0; round < 200; ++round) {
        const int count = 2 + static_cast<int>(rng() % 285);
        // The limits leave room for every symbol: up to 19 symbols get at least 5 bits (32 codes),
        // and up to 286 get at least 11 (2048 codes).
        const int maxLength = count < 20 ? 5 + static_cast<int>(rng() % 3) : 15 - static_cast<int>(rng() % 5);
        std::vector<uint32_t> weights(static_cast<std::size_t>(count));
        for (auto& w : weights)
            w = rng() % 4 == 0 ? 0 : static_cast<uint32_t>(1 + (rng() % 1000) * (rng() % 50));
        // Guarantees two used symbols, since a lone one has length 1 and a sum of 1/2. 70000
        // exceeds any random weight, which skews the code.
        weights[0] = 1;
        weights[1] = 70000;
        const std::vector<int32_t> lengths = Lengths(maxLength, weights);
        double kraft = 0;
        for (int s = 0; s < count; ++s) {
            EXPECT_EQ(lengths[s] == 0, weights[s] == 0);
            EXPECT_LE(lengths[s], maxLength);
            if (lengths[s] != 0) kraft += 1.0 / (1 << lengths[s]);
        }
        // A complete code sums to exactly 1, as with lengths 2, 2, 1: 1/4 + 1/4 + 1/2. The terms
        // are powers of two, so the sum has no rounding error.
        EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
}

TEST(PackageMerge, InternalChecks) {
    const std::vector<uint32_t> weights(8, 1);
    std::vector<int32_t> out(8);
    EXPECT_THROW(GenerateCodeLengths(0, weights.data(), 8, out.data(), 0), EAssertionFailed);
    EXPECT_THROW(GenerateCodeLengths(16, weights.data(), 8, out.data(), 0), EAssertionFailed);
    EXPECT_THROW(GenerateCodeLengths(15, weights.data(), 0, out.data(), 0), EAssertionFailed);
    // Eight symbols are refused at a limit of 3 bits, where the worked cases accept seven.
    EXPECT_THROW(GenerateCodeLengths(3, weights.data(), 8, out.data(), 0), EAssertionFailed);
}

TEST(CodeLenStream, RunsOfLengths) {
    struct Case {
        const char* Name;
        std::vector<int32_t> Lengths;
        std::vector<uint8_t> Symbols; // run symbols followed by their extra value
    };
    auto repeat = [](int32_t Value, int Count) {
        return std::vector<int32_t>(static_cast<std::size_t>(Count), Value);
    };
    auto join = [](std::vector<int32_t> A, const std::vector<int32_t>& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    };
    // Symbol 16 repeats the previous length 3 to 6 times, 17 stands for 3 to 10 zeros and 18 for
    // 11 to 138; the extra value is the count less the minimum. So 14 copies are the value itself,
    // two runs of 6 and one more value, and 140 zeros are a run of 138 and two single zeros.
    const Case cases[] = {
        {"one and two values", {5, 7, 7, 0, 0}, {5, 7, 7, 0, 0}},
        {"3 copies", repeat(5, 3), {5, 5, 5}},
        {"4 copies", repeat(5, 4), {5, 16, 0}},
        {"8 copies", repeat(5, 8), {5, 16, 3, 5}},
        {"14 copies", repeat(5, 14), {5, 16, 3, 16, 3, 5}},
        {"3 zeros", repeat(0, 3), {17, 0}},
        {"10 zeros", repeat(0, 10), {17, 7}},
        {"11 zeros", repeat(0, 11), {18, 0}},
        {"138 zeros", repeat(0, 138), {18, 127}},
        {"139 zeros", repeat(0, 139), {18, 127, 0}},
        {"140 zeros", repeat(0, 140), {18, 127, 0, 0}},
        {"141 zeros", repeat(0, 141), {18, 127, 17, 0}},
        {"runs meet", join(repeat(8, 2), repeat(0, 4)), {8, 8, 17, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAbDfCodeLenStream runs;
        runs.MakeRuns(c.Lengths.data(), static_cast<int>(c.Lengths.size()));
        EXPECT_EQ(runs.Symbols(), c.Symbols);
        std::array<uint32_t, 19> expected{};
        for (std::size_t i = 0; i < c.Symbols.size(); ++i) {
            ++expected[c.Symbols[i]];
            // Skips the extra value, which is not a symbol: {5, 16, 3, 5} counts 5 twice and 16
            // once.
            if (c.Symbols[i] >= 16) ++i;
        }
        EXPECT_EQ(runs.Frequencies(), expected);
    }
}

} // namespace
