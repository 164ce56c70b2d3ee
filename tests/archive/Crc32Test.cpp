// CRC-32: the table's known entries, known check values, and the buffer path
// against the byte-wise step for every length and alignment around its blocks.
#include "archive/Crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t CrcOf(const std::string& Text) {
    uint32_t Crc = 0xFFFFFFFF;
    Crc32Update(Crc, Text.data(), static_cast<int32_t>(Text.size()));
    return ~Crc;
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
    EXPECT_EQ(CrcOf("abc"), 0x352441C2u);
    EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(CrcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(CrcOf(""), 0u);
}

TEST(Crc32, NonPositiveCountChangesNothing) {
    uint32_t Crc = 0x12345678;
    Crc32Update(Crc, nullptr, 0);
    Crc32Update(Crc, "x", -5);
    EXPECT_EQ(Crc, 0x12345678u);
}

TEST(Crc32, BufferPathEqualsByteSteps) {
    std::vector<uint8_t> Data(300);
    uint32_t Seed = 1;
    for (uint8_t& B : Data) B = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
    for (size_t Offset = 0; Offset < 8; ++Offset) {
        for (size_t Length = 0; Length + Offset <= Data.size(); Length += 7) {
            uint32_t Fast = 0xFFFFFFFF, Slow = 0xFFFFFFFF;
            Crc32Update(Fast, Data.data() + Offset, static_cast<int32_t>(Length));
            for (size_t I = 0; I < Length; ++I) Slow = Crc32UpdateByte(Data[Offset + I], Slow);
            ASSERT_EQ(Fast, Slow) << Offset << " " << Length;
        }
    }
}

} // namespace
