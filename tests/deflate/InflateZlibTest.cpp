// Every stream zlib writes inflates to the same bytes and checksum: all
// levels and strategies, a full flush in mid-stream, inputs from empty to
// several megabytes of text, binary, random data and long runs.
#include "InflateHelpers.h"

#include <gtest/gtest.h>

using namespace inflate_test;

namespace {
// Compresses a fixed set of samples with zlib, inflates the streams with the code under test, and
// compares bytes and checksum. Samples supplies the inputs, and ExpectInflatesBack does the
// comparing, with a label that tells which sample and setting failed. Levels, strategies and the
// flush run over the same samples, while the Adler-32 test builds a larger input of its own.
struct Sample {
    const char* Name;
    Bytes Data;
};

const std::vector<Sample>& Samples() {
    // Built on the first call and then shared, so the large inputs are generated once per run.
    static const std::vector<Sample> All = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"text", SampleText(300000)},
        {"binary", SampleBinary(200000)},
        {"random", SampleRandom(70000)},
        {"runs", SampleRuns(300000)},
    };
    return All;
}

void ExpectInflatesBack(const Bytes& Data, const Bytes& Compressed, const std::string& What) {
    const Inflated Result = InflateBytes(Compressed);
    // A wrong size ends this helper before the contents are compared; the caller still goes on to
    // its next sample.
    ASSERT_EQ(Result.Output.size(), Data.size()) << What;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both buffers.
    EXPECT_TRUE(Result.Output == Data) << What;
    EXPECT_EQ(Result.Checksum, Crc32Of(Data)) << What;
}
} // namespace

TEST(InflateZlib, EveryLevel) {
    for (int Level = 0; Level <= 9; ++Level)
        for (const Sample& S : Samples())
            ExpectInflatesBack(S.Data, ZlibDeflate(S.Data, Level),
                               S.Name + (" level " + std::to_string(Level)));
}

TEST(InflateZlib, EveryStrategyAndAFullFlush) {
    const struct {
        const char* Name;
        int Strategy;
    } Strategies[] = {
        {"filtered", Z_FILTERED}, {"huffman only", Z_HUFFMAN_ONLY}, {"rle", Z_RLE}, {"fixed", Z_FIXED}};
    for (const auto& Strategy : Strategies)
        for (const Sample& S : Samples())
            ExpectInflatesBack(S.Data, ZlibDeflate(S.Data, 6, Strategy.Strategy),
                               S.Name + std::string(" ") + Strategy.Name);
    for (const Sample& S : Samples())
        ExpectInflatesBack(S.Data, ZlibDeflate(S.Data, 6, Z_DEFAULT_STRATEGY, S.Data.size() / 2),
                           S.Name + std::string(" full flush"));
}

TEST(InflateZlib, SeveralMegabytesWithAdler32) {
    Bytes Data = SampleText(3000000, 9);
    const Bytes Runs = SampleRuns(1000000);
    Data.insert(Data.end(), Runs.begin(), Runs.end());
    const Bytes Compressed = ZlibDeflate(Data, 9);
    ExpectInflatesBack(Data, Compressed, "4 MB level 9");
    // The same stream again, now with dfoAdler32 selecting the other checksum; 1 is the starting
    // value of Adler-32.
    const Inflated Adler = InflateBytes(Compressed, 15 | dfoAdler32);
    EXPECT_EQ(Adler.Checksum, adler32(1, Data.data(), static_cast<uInt>(Data.size())));
}
