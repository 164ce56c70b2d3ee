// Bit-level input and output: bit order, word boundaries, end of input,
// giving back unread bytes, and a round trip through both.
#include "deflate/InBitStream.h"
#include "deflate/OutBitStream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
// Rewinds after writing, because Write leaves the position at the end and a reader would otherwise
// find nothing.
TMemoryStream StreamOf(const std::vector<uint8_t>& Bytes) {
    TMemoryStream Stream;
    Stream.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    Stream.SetPosition(0);
    return Stream;
}

// Copies from the start of the memory whatever the stream's position is, so a writer's target
// needs no rewind.
std::vector<uint8_t> BytesOf(TMemoryStream& Stream) {
    return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}
} // namespace

// Bits come lowest first: 0xA5 gives 1, then 0xA5 >> 1 = 0x52. Peeking uses nothing up, so only 16
// bits count as read. The inner scope ends before the position check because the reader gives back
// its unread bytes when it is destroyed, which leaves the source at 2.
TEST(InBitStream, FiveByteSourceGivesBackUnreadBytes) {
    TMemoryStream Source = StreamOf({0xA5, 0x3C, 0x01, 0x02, 0x03});
    {
        TAbDfInBitStream Bits(Source, nullptr, 0);
        EXPECT_TRUE(Bits.ReadBit());
        EXPECT_EQ(Bits.ReadBits(7), 0x52u);
        EXPECT_EQ(Bits.ReadBits(8), 0x3Cu);
        EXPECT_EQ(Bits.PeekBits(32), 0x00030201u) << "missing high bits read as zeros";
    }
    EXPECT_EQ(Source.Position(), 2);
}

TEST(InBitStream, ReadsAcrossWordsAndReportsTruncation) {
    std::vector<uint8_t> Bytes(20);
    for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<uint8_t>(0x11 * I + 1);
    TMemoryStream Source = StreamOf(Bytes);
    TAbDfInBitStream Bits(Source, nullptr, 0);
    Bits.ReadBits(12);
    Bits.ReadBits(12);
    // Bits 24 to 39 straddle the first 32-bit boundary, so this value is joined from two words.
    EXPECT_EQ(Bits.ReadBits(16), Bytes[3] | (Bytes[4] << 8u));
    const uint32_t Peeked = Bits.PeekBits(20);
    Bits.DiscardBits(4);
    EXPECT_EQ(Bits.ReadBits(16), (Peeked >> 4) & 0xFFFF);
    // The read before this used up the peeked bits, and discarding is allowed only for bits a peek
    // has already brought in. The position is now bit 60, so the skip below moves to bit 64, which
    // is byte 8.
    EXPECT_THROW(Bits.DiscardBits(1), EAssertionFailed) << "nothing was peeked";
    Bits.SkipToByteBoundary();
    std::vector<uint8_t> Rest(12);
    Bits.ReadBuffer(Rest.data(), 12);
    EXPECT_EQ(Rest, std::vector<uint8_t>(Bytes.begin() + 8, Bytes.end()));
    // At the end of the input a peek still succeeds and yields zeros; only using up such bits, by
    // discarding or reading, raises the inflate error.
    EXPECT_EQ(Bits.PeekBits(8), 0u);
    try {
        Bits.DiscardBits(1);
        FAIL();
    } catch (const EAbInternalInflateError& E) {
        EXPECT_EQ(E.Message(), "no more compressed data in stream [TAbDfInBitStream.DiscardBits]");
    }
    EXPECT_THROW(Bits.ReadBit(), EAbInternalInflateError);
    EXPECT_THROW(Bits.ReadBits(17), EAbInternalInflateError);
    std::vector<uint8_t> More(1);
    EXPECT_THROW(Bits.ReadBuffer(More.data(), 1), EAbInternalInflateError);
}

// The expected steps fit refills of 16384 bytes: 16384 of 40000 is 40.96%, reported as 41, 32768
// is 81.92%, reported as 82, and the short last refill reaches 100.
TEST(InBitStream, ReportsProgressPerRefill) {
    TMemoryStream Source = StreamOf(std::vector<uint8_t>(40000, 0));
    std::vector<int32_t> Steps;
    {
        TAbDfInBitStream Bits(
            Source, [&](int32_t Percent) { Steps.push_back(Percent); }, 40000);
        std::vector<uint8_t> All(40000);
        Bits.ReadBuffer(All.data(), 40000);
    }
    EXPECT_EQ(Steps, (std::vector<int32_t>{41, 82, 100}));
}

TEST(OutBitStream, PendingBitsAndBufferCopies) {
    TMemoryStream Target;
    {
        TAbDfOutBitStream Bits(Target);
        // Three bits do not fill a byte; they reach the target, padded with zeros, when the writer
        // goes out of scope.
        Bits.WriteBits(5, 3);
    }
    EXPECT_EQ(BytesOf(Target), std::vector<uint8_t>{5});

    TMemoryStream Copy;
    TAbDfOutBitStream Bits(Copy);
    Bits.WriteBits(0xABCD, 16);
    Bits.WriteBits(1, 1);
    // One bit is pending here, so a byte copy is refused until PadToByte. The next two calls break
    // other preconditions: 4 does not fit in 2 bits, and 17 bits exceed the limit of 16 per call.
    // The final bytes show that none of the refused calls left anything in the output.
    EXPECT_THROW(Bits.WriteBuffer("x", 1), EAssertionFailed);
    EXPECT_THROW(Bits.WriteBits(4, 2), EAssertionFailed);
    EXPECT_THROW(Bits.WriteBits(0, 17), EAssertionFailed);
    Bits.PadToByte();
    Bits.WriteBuffer("xyz", 3);
    EXPECT_EQ(BytesOf(Copy), (std::vector<uint8_t>{0xCD, 0xAB, 1, 'x', 'y', 'z'}));
}

TEST(BitStreams, RoundTripOfRandomFields) {
    std::mt19937 Random(7);
    std::vector<std::pair<uint32_t, int32_t>> Fields;
    TMemoryStream Stream;
    {
        TAbDfOutBitStream Out(Stream);
        for (int I = 0; I < 50000; ++I) {
            const int32_t Count = 1 + Random() % 16;
            // The value is masked to its width because WriteBits rejects one with higher bits set;
            // a count of 3, for example, gives the mask 7.
            const uint32_t Value = Random() & ((1u << Count) - 1);
            Fields.emplace_back(Value, Count);
            Out.WriteBits(Value, Count);
        }
        Out.Flush();
    }
    Stream.SetPosition(0);
    TAbDfInBitStream In(Stream, nullptr, 0);
    // Stops at the first mismatch, since one field read wrongly can throw off all those after it.
    for (const auto& [Value, Count] : Fields) ASSERT_EQ(In.ReadBits(Count), Value);
}
