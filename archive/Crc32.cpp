// The table path, slicing-by-16: sixteen derived tables let one step fold sixteen bytes.
// Table k gives the effect of a byte followed by k zero bytes, so the result
// equals sixteen single-byte steps. The tables (16 KiB) stay in the first-level
// cache; loads are byte-wise to stay alignment- and endian-neutral.
#include "archive/Crc32.h"

#include <cstddef>

namespace {

constexpr std::size_t SliceCount = 16;

constexpr std::array<std::array<uint32_t, 256>, SliceCount> MakeSlices() {
    std::array<std::array<uint32_t, 256>, SliceCount> Slices{};
    Slices[0] = Crc32Table;
    for (std::size_t K = 1; K < SliceCount; ++K)
        for (std::size_t N = 0; N < 256; ++N)
            Slices[K][N] = (Slices[K - 1][N] >> 8) ^ Crc32Table[Slices[K - 1][N] & 0xFF];
    return Slices;
}

constexpr auto Slices = MakeSlices();

uint32_t Load32(const uint8_t* P) {
    return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

// The contribution of the four bytes of Word that lie Distance bytes before
// the end of the block.
uint32_t Fold(uint32_t Word, std::size_t Distance) {
    return Slices[Distance][Word & 0xFF] ^ Slices[Distance - 1][(Word >> 8) & 0xFF] ^
           Slices[Distance - 2][(Word >> 16) & 0xFF] ^ Slices[Distance - 3][Word >> 24];
}

} // namespace

uint32_t Crc32Detail::UpdateByTables(uint32_t Crc, const uint8_t* P, std::size_t Count) {
    while (Count >= 16) {
        Crc = Fold(Load32(P) ^ Crc, 15) ^ Fold(Load32(P + 4), 11) ^ Fold(Load32(P + 8), 7) ^
              Fold(Load32(P + 12), 3);
        P += 16;
        Count -= 16;
    }
    while (Count-- > 0) Crc = Crc32UpdateByte(*P++, Crc);
    return Crc;
}

void Crc32Update(uint32_t& Crc, const void* Buffer, int32_t Count) {
    if (Count <= 0) return;
    static const struct {
        Crc32Detail::TUpdatePath Wide = Crc32Detail::WideFoldingPath();
        Crc32Detail::TUpdatePath Narrow = Crc32Detail::FoldingPath();
    } Paths;
    const auto* P = static_cast<const uint8_t*>(Buffer);
    const auto N = static_cast<std::size_t>(Count);
    if (N >= 256 && Paths.Wide != nullptr)
        Crc = Paths.Wide(Crc, P, N);
    else if (N >= 64 && Paths.Narrow != nullptr)
        Crc = Paths.Narrow(Crc, P, N);
    else
        Crc = Crc32Detail::UpdateByTables(Crc, P, N);
}
