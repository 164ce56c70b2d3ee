// Each Shannon-Fano tree is sent as run-length pairs of (bit length, count of
// consecutive values), sorted by length and given canonical codes counted down
// from the longest; codes are kept bit-reversed so that they compare directly
// with bits read least significant first. Symbols are decoded by a linear walk
// of the sorted table, one bit at a time: the tables are small and the method is
// rare, so no lookup table is built. A code that matches no entry decodes as 0.
#include "zip/Explode.h"

#include <algorithm>
#include <array>

namespace {

struct TSFEntry {
    uint16_t Code = 0;
    uint8_t Value = 0;
    uint8_t BitLength = 0;
};

struct TSFTable {
    int Count = 0;
    std::array<TSFEntry, 256> Entries{};
};

uint16_t Reverse16(uint16_t Value) {
    uint16_t Result = 0;
    for (int Bit = 0; Bit < 16; ++Bit) {
        Result = static_cast<uint16_t>((Result << 1) | (Value & 1));
        Value = static_cast<uint16_t>(Value >> 1);
    }
    return Result;
}

// Reads a description for a table of Capacity values; false when it lists more.
bool ReadTree(TAbUnzipInput& Input, TSFTable& Table, int Capacity) {
    const int Pairs = static_cast<int>(Input.ReadCodeBits(8)) + 1;
    Table.Count = 0;
    for (int Pair = 0; Pair < Pairs; ++Pair) {
        const uint32_t Byte = Input.ReadCodeBits(8);
        const int BitLength = static_cast<int>(Byte & 15) + 1;
        const int Repeat = static_cast<int>(Byte >> 4) + 1;
        if (Table.Count + Repeat > Capacity) return false;
        for (int I = 0; I < Repeat; ++I, ++Table.Count) {
            Table.Entries[Table.Count].Value = static_cast<uint8_t>(Table.Count);
            Table.Entries[Table.Count].BitLength = static_cast<uint8_t>(BitLength);
        }
    }
    const auto Begin = Table.Entries.begin();
    std::sort(Begin, Begin + Table.Count, [](const TSFEntry& A, const TSFEntry& B) {
        return A.BitLength != B.BitLength ? A.BitLength < B.BitLength : A.Value < B.Value;
    });

    uint16_t Code = 0;
    uint16_t Increment = 0;
    int LastBitLength = 0;
    for (int I = Table.Count - 1; I >= 0; --I) {
        TSFEntry& Entry = Table.Entries[I];
        Code = static_cast<uint16_t>(Code + Increment);
        if (Entry.BitLength != LastBitLength) {
            LastBitLength = Entry.BitLength;
            Increment = static_cast<uint16_t>(1u << (16 - LastBitLength));
        }
        Entry.Code = Code;
    }
    for (int I = 0; I < Table.Count; ++I) Table.Entries[I].Code = Reverse16(Table.Entries[I].Code);
    return true;
}

int DecodeValue(TAbUnzipInput& Input, const TSFTable& Table) {
    uint32_t Bits = 0;
    int BitsRead = 0;
    int Index = 0;
    while (Index < Table.Count) {
        Bits |= Input.ReadCodeBits(1) << BitsRead;
        ++BitsRead;
        while (Index < Table.Count && Table.Entries[Index].BitLength < BitsRead) ++Index;
        for (; Index < Table.Count && Table.Entries[Index].BitLength == BitsRead; ++Index)
            if (Table.Entries[Index].Code == Bits) return Table.Entries[Index].Value;
    }
    return 0;
}

} // namespace

void Explode(TAbUnzipInput& Input, TAbUnzipOutput& Output, bool BigDictionary, bool LiteralTree) {
    const int DistanceLowBits = BigDictionary ? 7 : 6;
    const int MinimumLength = LiteralTree ? 3 : 2;

    TSFTable Literals, Lengths, Distances;
    if (LiteralTree && !ReadTree(Input, Literals, 256)) return;
    if (!ReadTree(Input, Lengths, 64) || !ReadTree(Input, Distances, 64)) return;

    while (!Input.Exhausted() && !Output.Full()) {
        if (Input.ReadCodeBits(1) == 1) {
            const int Literal =
                LiteralTree ? DecodeValue(Input, Literals) : static_cast<int>(Input.ReadCodeBits(8));
            Output.PutOutputByte(static_cast<uint8_t>(Literal));
        } else {
            const int Low = static_cast<int>(Input.ReadCodeBits(DistanceLowBits));
            const int Distance = Low | (DecodeValue(Input, Distances) << DistanceLowBits);
            int Length = DecodeValue(Input, Lengths);
            if (Length == 63) Length += static_cast<int>(Input.ReadCodeBits(8));
            Output.CopyMatch(Distance + 1, Length + MinimumLength);
        }
    }
}
