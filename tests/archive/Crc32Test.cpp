// CRC-32: the table's known entries, known check values, the buffer path
// against the byte-wise step for every length and alignment around its blocks,
// and each folding path this processor has against the table path.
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

// Lengths around every threshold and block of the folding loops (64, 256 and
// their multiples, the 16-byte tail), at every alignment, with registers that
// are not the usual start value.
TEST(Crc32, FoldingPathsEqualTheTablePath) {
    const struct {
        const char* Name;
        Crc32Detail::TUpdatePath Path;
        size_t Least;
    } Paths[] = {{"128-bit", Crc32Detail::FoldingPath(), 64},
                 {"512-bit", Crc32Detail::WideFoldingPath(), 256}};
    std::vector<uint8_t> Data(5000);
    uint32_t Seed = 3;
    for (uint8_t& B : Data) B = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
    std::vector<size_t> Lengths;
    for (size_t Length = 64; Length < 1100; ++Length) Lengths.push_back(Length);
    for (size_t Length = 1100; Length + 64 <= Data.size(); Length += 61) Lengths.push_back(Length);
    int Tested = 0;
    for (const auto& [Name, Path, Least] : Paths) {
        if (Path == nullptr) continue;
        ++Tested;
        for (size_t Offset = 0; Offset < 64; Offset += (Offset < 16 ? 1 : 13))
            for (const size_t Length : Lengths) {
                if (Length < Least || Offset + Length > Data.size()) continue;
                const uint32_t Register = 0xFFFFFFFFu ^ static_cast<uint32_t>(Length * 2654435761u);
                ASSERT_EQ(Path(Register, Data.data() + Offset, Length),
                          Crc32Detail::UpdateByTables(Register, Data.data() + Offset, Length))
                    << Name << " offset " << Offset << " length " << Length;
            }
    }
    if (Tested == 0) GTEST_SKIP() << "this processor has no carry-less multiplication";
}

} // namespace
