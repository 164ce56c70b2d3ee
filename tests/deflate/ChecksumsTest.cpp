// Running checksums against known values and zlib's, fed whole and in pieces.
#include "deflate/Checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

// The constructor's flag picks CRC-32 when true and Adler-32 when false. With no data fed, the
// values are 0 and 1, the same starting values passed to zlib in the next test.
TEST(Checksums, KnownValues) {
    const std::string Check = "123456789";
    TAbDfChecksum Crc(true);
    Crc.Update(Check.data(), 9);
    EXPECT_EQ(Crc.Value(), 0xCBF43926u);
    TAbDfChecksum Adler(false);
    Adler.Update("Wikipedia", 9);
    EXPECT_EQ(Adler.Value(), 0x11E60398u);
    EXPECT_EQ(TAbDfChecksum(true).Value(), 0u);
    EXPECT_EQ(TAbDfChecksum(false).Value(), 1u);
}

TEST(Checksums, PiecesMatchZlib) {
    // All 0xFF bytes push both Adler sums to their largest values between reductions.
    std::vector<uint8_t> Data(100000, 0xFF);
    // Two bytes in three stay 0xFF, while the rest vary with their index.
    for (size_t I = 0; I < Data.size(); I += 3) Data[I] = static_cast<uint8_t>(I * 7);
    for (bool UseCrc : {true, false}) {
        TAbDfChecksum Sum(UseCrc);
        size_t Done = 0;
        // Piece sizes run 1, 4, 13, 40 and so on up to 29524, 44281 bytes in all; the next size,
        // 88573, is cut to the 55719 bytes left.
        for (size_t Piece = 1; Done < Data.size(); Piece = Piece * 3 + 1) {
            const size_t N = std::min(Piece, Data.size() - Done);
            Sum.Update(Data.data() + Done, static_cast<int32_t>(N));
            Done += N;
        }
        const uLong Expected = UseCrc ? crc32(0, Data.data(), static_cast<uInt>(Data.size()))
                                      : adler32(1, Data.data(), static_cast<uInt>(Data.size()));
        EXPECT_EQ(Sum.Value(), Expected) << (UseCrc ? "CRC-32" : "Adler-32");
    }
}
