// The reflected CRC-32 of the zip format (polynomial 0xEDB88320). The update
// functions only advance the register: the caller starts it at 0xFFFFFFFF and
// complements it at the end. Buffers take carry-less multiplication folding
// where the processor has it (chosen once, at the first call), else a
// slicing-by-16 table path; every path gives the register of the byte-wise step.
#pragma once

#include <array>
#include <cstddef>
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

// The paths behind Crc32Update, open to tests that hold them against each other.
namespace Crc32Detail {
using TUpdatePath = uint32_t (*)(uint32_t Crc, const uint8_t* Bytes, std::size_t Count);
// Any count.
uint32_t UpdateByTables(uint32_t Crc, const uint8_t* Bytes, std::size_t Count);
// 128-bit folding, at least 64 bytes; null when the processor lacks it.
TUpdatePath FoldingPath();
// 512-bit folding, at least 256 bytes; null when the processor lacks it.
TUpdatePath WideFoldingPath();
} // namespace Crc32Detail
