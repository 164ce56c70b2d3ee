// Test helpers for peer tools: running a command in a test's folder,
// and the raw items of a zip archive, located through its central directory.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace peer {

// Runs a shell command inside Dir; true when it exits 0.
inline bool Run(const TTempFolder& Dir, const std::string& Command) {
    const std::string Full = "cd '" + Dir.Path().string() + "' && " + Command + " >/dev/null 2>&1";
    return std::system(Full.c_str()) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

inline void WriteFile(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

struct RawItem {
    std::string Name;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t Time = 0;
    uint32_t Crc = 0;
    uint32_t UncompressedSize = 0;
    std::vector<uint8_t> Data; // the compressed bytes, encryption header included

    // The value whose top byte the encryption header checks.
    uint32_t Verifier() const { return (Flags & 8) ? uint32_t{Time} << 16 : Crc; }
};

inline uint32_t Le(const std::vector<uint8_t>& B, size_t At, int Size) {
    uint32_t V = 0;
    for (int I = Size - 1; I >= 0; --I) V = (V << 8) | B.at(At + I);
    return V;
}

// Every item of a single-volume archive without a comment.
inline std::vector<RawItem> ReadItems(const std::filesystem::path& Archive) {
    const std::vector<uint8_t> B = ReadFile(Archive);
    std::vector<RawItem> Items;
    if (B.size() < 22) return Items;
    const size_t End = B.size() - 22;
    EXPECT_EQ(Le(B, End, 4), 0x06054B50u);
    const uint32_t Count = Le(B, End + 10, 2);
    size_t At = Le(B, End + 16, 4);
    for (uint32_t I = 0; I < Count; ++I) {
        EXPECT_EQ(Le(B, At, 4), 0x02014B50u);
        RawItem Item;
        Item.Flags = static_cast<uint16_t>(Le(B, At + 8, 2));
        Item.Method = static_cast<uint16_t>(Le(B, At + 10, 2));
        Item.Time = static_cast<uint16_t>(Le(B, At + 12, 2));
        Item.Crc = Le(B, At + 16, 4);
        const uint32_t Compressed = Le(B, At + 20, 4);
        Item.UncompressedSize = Le(B, At + 24, 4);
        const uint32_t NameLength = Le(B, At + 28, 2);
        const uint32_t Local = Le(B, At + 42, 4);
        Item.Name.assign(B.begin() + At + 46, B.begin() + At + 46 + NameLength);
        const size_t Data = Local + 30 + Le(B, Local + 26, 2) + Le(B, Local + 28, 2);
        Item.Data.assign(B.begin() + Data, B.begin() + Data + Compressed);
        Items.push_back(std::move(Item));
        At += 46 + NameLength + Le(B, At + 30, 2) + Le(B, At + 32, 2);
    }
    return Items;
}

} // namespace peer
