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
    for (std::size_t i = 1; i < Table.size(); ++i) {
        if (!Set[i]) Table[i] = Table[i - 1];
    }
}

constexpr Tables BuildTables() {
    Tables t;
    std::array<bool, 256> set{};
    for (int code = 0; code < 28; ++code) Place(t.Length, set, ::LengthBase[code] - 3, code);
    Place(t.Length, set, 255, 28);
    FillUpward(t.Length, set);

    set = {};
    for (int code = 0; code < 16; ++code) Place(t.Short, set, ::DistanceBase[code] - 1, code);
    FillUpward(t.Short, set);

    set = {};
    for (int code = 16; code < 30; ++code) Place(t.Medium, set, (::DistanceBase[code] - 1) / 128 - 2, code);
    FillUpward(t.Medium, set);

    t.Long = {30, 31};
    return t;
}

inline constexpr Tables kTables = BuildTables();

} // namespace TranslatorTables

class TAbDfTranslator {
public:
    // 257..285 for a length of 3..65536.
    static int LengthSymbol(int32_t Length) {
        if (Length < 3 || Length > 65536) FailLength();
        if (Length >= 258) return 285;
        return 257 + TranslatorTables::kTables.Length[Length - 3];
    }

    // 0..31 for a distance of 1..65536.
    static int DistanceSymbol(int32_t Distance) {
        if (Distance < 1 || Distance > 65536) FailDistance();
        if (Distance <= 256) return TranslatorTables::kTables.Short[Distance - 1];
        if (Distance > 32768) return TranslatorTables::kTables.Long[(Distance - 1) / 16384 - 2];
        return TranslatorTables::kTables.Medium[(Distance - 1) / 128 - 2];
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
