// Maps match lengths and distances to their Deflate symbols. The lookup tables are
// built at compile time and the lookups are inline, so a symbol costs one table
// access. Lengths from 258 up all map to 285 (16 extra bits under Deflate64);
// distances above 32768 map to the Deflate64 codes 30 and 31.
#pragma once

#include <array>
#include <cstdint>

#include "deflate/DeflateTables.h"

namespace TranslatorTables {

struct Tables {
    std::array<uint8_t, 256> Length{}; // by length - 3
    std::array<uint8_t, 256> Short{};  // by distance - 1, distances 1..256
    std::array<uint8_t, 256> Medium{}; // by (distance - 1) div 128 - 2, distances 257..32768
    std::array<uint8_t, 2> Long{};     // by (distance - 1) div 16384 - 2, distances 32769..65536
};

// Puts Code at Index and marks it, for FillUpward.
constexpr void Place(std::array<uint8_t, 256>& Table, std::array<bool, 256>& Set, int Index, int Code) {
    Table[Index] = static_cast<uint8_t>(Code);
    Set[Index] = true;
}

// Every unmarked entry takes the value of the nearest marked entry below it.
constexpr void FillUpward(std::array<uint8_t, 256>& Table, const std::array<bool, 256>& Set) {
    for (std::size_t I = 1; I < Table.size(); ++I) {
        if (!Set[I]) Table[I] = Table[I - 1];
    }
}

constexpr Tables BuildTables() {
    Tables Result;
    std::array<bool, 256> Marked{};
    for (int Code = 0; Code < 28; ++Code) Place(Result.Length, Marked, ::LengthBase[Code] - 3, Code);
    Place(Result.Length, Marked, 255, 28);
    FillUpward(Result.Length, Marked);

    Marked = {};
    for (int Code = 0; Code < 16; ++Code) Place(Result.Short, Marked, ::DistanceBase[Code] - 1, Code);
    FillUpward(Result.Short, Marked);

    Marked = {};
    for (int Code = 16; Code < 30; ++Code)
        Place(Result.Medium, Marked, (::DistanceBase[Code] - 1) / 128 - 2, Code);
    FillUpward(Result.Medium, Marked);

    Result.Long = {30, 31};
    return Result;
}

inline constexpr Tables Lookup = BuildTables();

} // namespace TranslatorTables

class TAbDfTranslator {
public:
    // 257..285 for a length of 3..65536.
    static int LengthSymbol(int32_t Length) {
        if (Length < 3 || Length > 65536) FailLength();
        if (Length >= 258) return 285;
        return 257 + TranslatorTables::Lookup.Length[Length - 3];
    }

    // 0..31 for a distance of 1..65536.
    static int DistanceSymbol(int32_t Distance) {
        if (Distance < 1 || Distance > 65536) FailDistance();
        if (Distance <= 256) return TranslatorTables::Lookup.Short[Distance - 1];
        if (Distance > 32768) return TranslatorTables::Lookup.Long[(Distance - 1) / 16384 - 2];
        return TranslatorTables::Lookup.Medium[(Distance - 1) / 128 - 2];
    }

    // Base and extra bits of length symbols 257..284 (285 depends on the variant).
    static int32_t LengthBase(int Symbol) { return ::LengthBase[Symbol - FirstLengthSymbol]; }
    static int LengthExtraBits(int Symbol) { return ::LengthExtraBits[Symbol - FirstLengthSymbol]; }
    static int32_t DistanceBase(int Symbol) { return ::DistanceBase[Symbol]; }
    static int DistanceExtraBits(int Symbol) { return ::DistanceExtraBits[Symbol]; }

private:
    [[noreturn]] static void FailLength();
    [[noreturn]] static void FailDistance();
};
