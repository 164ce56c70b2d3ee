// Slicing-by-8: eight derived tables let one step fold eight bytes. Table k
// gives the effect of a byte followed by k zero bytes, so the result equals
// eight single-byte steps. Loads are byte-wise to stay alignment- and
// endian-neutral.
#include "archive/Crc32.h"

#include <cstddef>

namespace {

constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices() {
    std::array<std::array<uint32_t, 256>, 8> Slices{};
    Slices[0] = Crc32Table;
    for (std::size_t K = 1; K < 8; ++K)
        for (std::size_t N = 0; N < 256; ++N)
            Slices[K][N] = (Slices[K - 1][N] >> 8) ^ Crc32Table[Slices[K - 1][N] & 0xFF];
    return Slices;
}

constexpr auto Slices = MakeSlices();

uint32_t Load32(const uint8_t* P) {
    return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

} // namespace

void Crc32Update(uint32_t& Crc, const void* Buffer, int32_t Count) {
    if (Count <= 0) return;
    const auto* P = static_cast<const uint8_t*>(Buffer);
    uint32_t Register = Crc;
    while (Count >= 8) {
        const uint32_t Low = Load32(P) ^ Register;
        const uint32_t High = Load32(P + 4);
        Register = Slices[7][Low & 0xFF] ^ Slices[6][(Low >> 8) & 0xFF] ^ Slices[5][(Low >> 16) & 0xFF] ^
                   Slices[4][Low >> 24] ^ Slices[3][High & 0xFF] ^ Slices[2][(High >> 8) & 0xFF] ^
                   Slices[1][(High >> 16) & 0xFF] ^ Slices[0][High >> 24];
        P += 8;
        Count -= 8;
    }
    while (Count-- > 0) Register = Crc32UpdateByte(*P++, Register);
    Crc = Register;
}
