// The reflected CRC-32 of the zip format (polynomial 0xEDB88320). The update
// functions only advance the register: the caller starts it at 0xFFFFFFFF and
// complements it at the end. Buffers take a slicing-by-16 path that gives the
// same register as the byte-wise table step.
#pragma once

#include <array>
#include <cstdint>

namespace Crc32Detail {
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> Table{};
    for (uint32_t N = 0; N < 256; ++N) {
        uint32_t Value = N;
        for (int Bit = 0; Bit < 8; ++Bit) Value = (Value & 1) ? (Value >> 1) ^ 0xEDB88320u : Value >> 1;
        Table[N] = Value;
    }
    return Table;
}
} // namespace Crc32Detail

inline constexpr std::array<uint32_t, 256> Crc32Table = Crc32Detail::MakeTable();

// One byte: register := table[(register xor byte) and 0xFF] xor (register shr 8).
constexpr uint32_t Crc32UpdateByte(uint8_t Byte, uint32_t Crc) {
    return Crc32Table[(Crc ^ Byte) & 0xFF] ^ (Crc >> 8);
}

// Count bytes of Buffer, in order; a count of 0 or less changes nothing.
void Crc32Update(uint32_t& Crc, const void* Buffer, int32_t Count);
