// Reading single extra fields and writing the Unix time field; see ExtraFields.h.
#include "zip/ExtraFields.h"

#include "archive/Crc32.h"

namespace {

constexpr uint16_t kNtfsTimes = 0x000A;
constexpr uint16_t kUnixTime = 0x5455;
constexpr uint16_t kUnicodeName = 0x7075;
// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeTo1970 = 116444736000000000;

uint64_t LittleEndian(const std::string& Bytes, size_t At, size_t Count) {
    uint64_t Value = 0;
    for (size_t I = 0; I < Count; ++I) Value |= uint64_t{static_cast<uint8_t>(Bytes[At + I])} << (8 * I);
    return Value;
}

std::optional<int64_t> UnixFieldTime(const std::string& Data) {
    if (Data.size() < 5 || (Data[0] & 1) == 0) return std::nullopt;
    return static_cast<int32_t>(LittleEndian(Data, 1, 4));
}

// Four reserved bytes, then tagged attributes; tag 1 holds the three times.
std::optional<int64_t> NtfsFieldTime(const std::string& Data) {
    for (size_t At = 4; At + 4 <= Data.size();) {
        const auto Tag = LittleEndian(Data, At, 2);
        const auto Size = static_cast<size_t>(LittleEndian(Data, At + 2, 2));
        if (At + 4 + Size > Data.size()) break;
        if (Tag == 1 && Size >= 8) {
            const uint64_t FileTime = LittleEndian(Data, At + 4, 8);
            if (FileTime > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
            return (static_cast<int64_t>(FileTime) - kFileTimeTo1970) / 10000000;
        }
        At += 4 + Size;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> FindExtraField(const std::string& Extra, uint16_t Id) {
    for (size_t At = 0; At + 4 <= Extra.size();) {
        const auto FieldId = LittleEndian(Extra, At, 2);
        const auto Size = static_cast<size_t>(LittleEndian(Extra, At + 2, 2));
        if (At + 4 + Size > Extra.size()) break;
        if (FieldId == Id) return Extra.substr(At + 4, Size);
        At += 4 + Size;
    }
    return std::nullopt;
}

std::optional<int64_t> ExtraModificationTime(const std::string& Extra) {
    if (const auto Unix = FindExtraField(Extra, kUnixTime))
        if (const auto Time = UnixFieldTime(*Unix)) return Time;
    if (const auto Ntfs = FindExtraField(Extra, kNtfsTimes)) return NtfsFieldTime(*Ntfs);
    return std::nullopt;
}

std::optional<std::string> ExtraUnicodeName(const std::string& Extra, const std::string& StoredName) {
    const auto Data = FindExtraField(Extra, kUnicodeName);
    // A NUL would cut the name short where it is used as text.
    if (!Data || Data->size() <= 5 || (*Data)[0] != 1 || Data->find('\0', 5) != std::string::npos)
        return std::nullopt;
    uint32_t Crc = 0xFFFFFFFFu;
    Crc32Update(Crc, StoredName.data(), static_cast<int32_t>(StoredName.size()));
    if (~Crc != static_cast<uint32_t>(LittleEndian(*Data, 1, 4))) return std::nullopt;
    return Data->substr(5);
}

std::string WithoutExtraField(const std::string& Extra, uint16_t Id) {
    std::string Result;
    size_t At = 0;
    while (At + 4 <= Extra.size()) {
        const auto Size = static_cast<size_t>(LittleEndian(Extra, At + 2, 2));
        if (At + 4 + Size > Extra.size()) break;
        if (LittleEndian(Extra, At, 2) != Id) Result += Extra.substr(At, 4 + Size);
        At += 4 + Size;
    }
    return Result + Extra.substr(At);
}

std::string WithoutTimeFields(const std::string& Extra) {
    std::string Result;
    for (size_t At = 0; At + 4 <= Extra.size();) {
        const auto FieldId = LittleEndian(Extra, At, 2);
        const auto Size = static_cast<size_t>(LittleEndian(Extra, At + 2, 2));
        if (At + 4 + Size > Extra.size()) break;
        if (FieldId != kUnixTime && FieldId != kNtfsTimes) Result += Extra.substr(At, 4 + Size);
        At += 4 + Size;
    }
    return Result;
}

std::string WithUnixTimeField(const std::string& Extra, int64_t UnixTime) {
    const std::string Result = WithoutTimeFields(Extra);
    if (UnixTime < INT32_MIN || UnixTime > INT32_MAX) return Result;
    const auto Time = static_cast<uint32_t>(static_cast<int32_t>(UnixTime));
    // Id, size 5, flags "modification time present", the time.
    const char Field[] = {'U',
                          'T',
                          5,
                          0,
                          1,
                          static_cast<char>(Time & 0xFF),
                          static_cast<char>((Time >> 8) & 0xFF),
                          static_cast<char>((Time >> 16) & 0xFF),
                          static_cast<char>(Time >> 24)};
    return Result + std::string(Field, sizeof Field);
}
