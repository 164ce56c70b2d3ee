// Small zip archives written byte by byte, so that a test can hold exactly the
// damage it is about: odd names, sizes that lie, offsets outside the file,
// several central records over one local entry. Each entry's data is given as
// stored in the archive (already compressed for method 8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CraftedZip {

struct TEntry {
    TEntry(std::string Name, std::string Data, uint16_t Method = 0)
        : Name(std::move(Name)), Data(std::move(Data)), Method(Method) {}

    std::string Name;
    std::string Data;
    uint16_t Method = 0;
    // Of the uncompressed bytes; for stored data both default to Data's.
    std::optional<uint32_t> Crc;
    std::optional<uint32_t> Size;
    uint32_t ExternalAttributes = 0;
    uint16_t VersionNeeded = 20;
    // The same extra field in the local header and the central record.
    std::string Extra;
    // Central record pointing at another offset than the entry's own header,
    // or at the local header of an earlier entry (its index).
    std::optional<uint32_t> CentralOffset;
    std::optional<size_t> SharesEntry;
};

inline uint32_t Crc32(const std::string& Bytes) {
    uint32_t Crc = 0xFFFFFFFFu;
    for (const char C : Bytes) {
        Crc ^= static_cast<uint8_t>(C);
        for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
    }
    return ~Crc;
}

inline void Put16(std::string& Out, uint32_t Value) {
    Out.push_back(static_cast<char>(Value & 0xFF));
    Out.push_back(static_cast<char>((Value >> 8) & 0xFF));
}

inline void Put32(std::string& Out, uint32_t Value) {
    Put16(Out, Value & 0xFFFF);
    Put16(Out, Value >> 16);
}

// The fields a local header and a central record share, from the version
// needed to the extra field's length.
inline void PutCommonFields(std::string& To, const TEntry& E) {
    Put16(To, E.VersionNeeded);
    Put16(To, 0);
    Put16(To, E.Method);
    Put16(To, 0);
    Put16(To, 0x21);
    Put32(To, E.Crc.value_or(Crc32(E.Data)));
    Put32(To, static_cast<uint32_t>(E.Data.size()));
    Put32(To, E.Size.value_or(static_cast<uint32_t>(E.Data.size())));
    Put16(To, static_cast<uint32_t>(E.Name.size()));
    Put16(To, static_cast<uint32_t>(E.Extra.size()));
}

// The entry's local header, name and data.
inline std::string LocalEntry(const TEntry& E) {
    std::string Out = "PK\x03\x04";
    PutCommonFields(Out, E);
    return Out + E.Name + E.Extra + E.Data;
}

// The archive; DirectoryOffset replaces the end record's directory offset.
inline std::string Build(const std::vector<TEntry>& Entries, std::optional<uint32_t> DirectoryOffset = {}) {
    std::string Out;
    std::vector<uint32_t> Offsets;
    for (const TEntry& E : Entries) {
        Offsets.push_back(static_cast<uint32_t>(Out.size()));
        if (!E.SharesEntry) Out += LocalEntry(E);
    }
    const auto Directory = static_cast<uint32_t>(Out.size());
    for (size_t I = 0; I < Entries.size(); ++I) {
        const TEntry& E = Entries[I];
        Out += "PK\x01\x02";
        Put16(Out, 20);
        PutCommonFields(Out, E);
        Put16(Out, 0);
        Put16(Out, 0);
        Put16(Out, 0);
        Put32(Out, E.ExternalAttributes);
        Put32(Out, E.CentralOffset.value_or(E.SharesEntry ? Offsets[*E.SharesEntry] : Offsets[I]));
        Out += E.Name + E.Extra;
    }
    const auto Size = static_cast<uint32_t>(Out.size()) - Directory;
    Out += "PK\x05\x06";
    Put32(Out, 0);
    Put16(Out, static_cast<uint32_t>(Entries.size()));
    Put16(Out, static_cast<uint32_t>(Entries.size()));
    Put32(Out, Size);
    Put32(Out, DirectoryOffset.value_or(Directory));
    Put16(Out, 0);
    return Out;
}

} // namespace CraftedZip
