// The Zip64 end record, its locator and the Zip64 extra field; see Zip64Records.h.
// Records are read whole into a buffer and decoded from there, so a record cut
// short by the end of the file is simply not there.
#include "zip/Zip64Records.h"

#include "zip/ExtraFields.h"

#include <array>
#include <limits>
#include <optional>

namespace {

constexpr int32_t kLocatorSize = 20;
// Without the extensible data a record may carry after its fixed fields.
constexpr int32_t kEndRecordSize = 56;
// The record's own size field counts the bytes after the first 12.
constexpr uint64_t kEndRecordCounted = kEndRecordSize - 12;
constexpr uint32_t kLongMarker = 0xFFFFFFFFu;
constexpr uint16_t kWordMarker = 0xFFFF;
constexpr uint64_t kLargestOffset = std::numeric_limits<int32_t>::max();

uint64_t LittleEndian(const uint8_t* Bytes, int Count) {
    uint64_t Value = 0;
    for (int I = 0; I < Count; ++I) Value |= uint64_t{Bytes[I]} << (8 * I);
    return Value;
}

template <size_t N> std::optional<std::array<uint8_t, N>> ReadAt(TStream& Stream, int64_t Offset) {
    if (Offset < 0 || Offset + static_cast<int64_t>(N) > Stream.Size()) return std::nullopt;
    std::array<uint8_t, N> Bytes{};
    Stream.Seek(static_cast<int32_t>(Offset), soFromBeginning);
    if (Stream.Read(Bytes.data(), static_cast<int32_t>(N)) != static_cast<int32_t>(N)) return std::nullopt;
    return Bytes;
}

template <typename T> T Fitting(uint64_t Value, uint64_t Largest) {
    if (Value > Largest) throw EAbZipTooLarge();
    return static_cast<T>(Value);
}

struct TZip64End {
    uint32_t DiskNumber;
    uint32_t StartDiskNumber;
    uint64_t EntriesOnDisk;
    uint64_t TotalEntries;
    uint64_t DirectorySize;
    uint64_t DirectoryOffset;
};

// The record at Offset when it is one and fits between the directory it
// names (when on this disk) and the locator at Locator.
std::optional<TZip64End> EndRecordAt(TStream& Stream, int64_t Offset, int64_t Locator) {
    if (Offset + kEndRecordSize > Locator) return std::nullopt;
    const auto Bytes = ReadAt<kEndRecordSize>(Stream, Offset);
    if (!Bytes || LittleEndian(Bytes->data(), 4) != AbZip64EndRecordSignature) return std::nullopt;
    const uint64_t Counted = LittleEndian(Bytes->data() + 4, 8);
    if (Counted < kEndRecordCounted || Counted > static_cast<uint64_t>(Locator - Offset) - 12)
        return std::nullopt;
    const uint8_t* Field = Bytes->data() + 16;
    TZip64End End{static_cast<uint32_t>(LittleEndian(Field, 4)),
                  static_cast<uint32_t>(LittleEndian(Field + 4, 4)),
                  LittleEndian(Field + 8, 8),
                  LittleEndian(Field + 16, 8),
                  LittleEndian(Field + 24, 8),
                  LittleEndian(Field + 32, 8)};
    // A directory begun on an earlier disk of a set is not in this file.
    const bool SameDisk = End.StartDiskNumber == End.DiskNumber;
    if (SameDisk && (End.DirectoryOffset > static_cast<uint64_t>(Offset) ||
                     End.DirectorySize > static_cast<uint64_t>(Offset) - End.DirectoryOffset))
        return std::nullopt;
    return End;
}

bool MarksZip64(const TAbZipDirectoryFileFooter& EndRecord) {
    return EndRecord.DiskNumber == kWordMarker || EndRecord.StartDiskNumber == kWordMarker ||
           EndRecord.EntriesOnDisk == kWordMarker || EndRecord.TotalEntries == kWordMarker ||
           EndRecord.DirectorySize == kLongMarker || EndRecord.DirectoryOffset == kLongMarker;
}

// Reads the marked values in field order from a Zip64 field's data.
class TZip64Values {
public:
    explicit TZip64Values(std::string Data) : FData(std::move(Data)) {}
    template <typename T> void Take(T& Value, T Marker, size_t Width, uint64_t Largest) {
        if (Value != Marker) return;
        if (FAt + Width > FData.size()) throw EAbZipInvalid();
        const auto* Bytes = reinterpret_cast<const uint8_t*>(FData.data()) + FAt;
        FAt += Width;
        Value = Fitting<T>(LittleEndian(Bytes, static_cast<int>(Width)), Largest);
    }

private:
    std::string FData;
    size_t FAt = 0;
};

// The largest uncompressed size the 32-bit field holds without being the marker.
constexpr uint64_t kLargestSize = kLongMarker - 1;

} // namespace

EAbZipTooLarge::EAbZipTooLarge()
    : EAbZipException("Archive too large for this version: a Zip64 size, offset or count past its limits",
                      1) {}

int32_t ApplyZip64EndRecord(TStream& Stream, TAbZipDirectoryFileFooter& EndRecord, int32_t Tail) {
    const int64_t Locator = int64_t{Tail} - kLocatorSize;
    const auto Bytes = ReadAt<kLocatorSize>(Stream, Locator);
    if (!Bytes || LittleEndian(Bytes->data(), 4) != AbZip64LocatorSignature) return Tail;
    const uint64_t Stated = LittleEndian(Bytes->data() + 8, 8);
    int64_t At = -1;
    std::optional<TZip64End> End;
    if (Stated < static_cast<uint64_t>(Locator)) {
        At = static_cast<int64_t>(Stated);
        End = EndRecordAt(Stream, At, Locator);
    }
    if (!End) {
        At = Locator - kEndRecordSize;
        End = EndRecordAt(Stream, At, Locator);
    }
    if (!End) {
        if (MarksZip64(EndRecord)) throw EAbZipInvalid();
        return Tail;
    }
    EndRecord.DiskNumber = Fitting<uint16_t>(End->DiskNumber, kWordMarker - 1);
    EndRecord.StartDiskNumber = Fitting<uint16_t>(End->StartDiskNumber, kWordMarker - 1);
    EndRecord.EntriesOnDisk = Fitting<uint16_t>(End->EntriesOnDisk, kWordMarker);
    EndRecord.TotalEntries = Fitting<uint16_t>(End->TotalEntries, kWordMarker);
    EndRecord.DirectorySize = Fitting<uint32_t>(End->DirectorySize, kLargestOffset);
    EndRecord.DirectoryOffset = Fitting<uint32_t>(End->DirectoryOffset, kLargestOffset);
    return static_cast<int32_t>(At);
}

bool ApplyZip64Field(TAbZipDirectoryFileHeader& Record) {
    const auto Data = FindExtraField(Record.ExtraField, AbZip64ExtraFieldId);
    if (!Data) return false;
    TZip64Values Values(*Data);
    Values.Take(Record.UncompressedSize, kLongMarker, 8, kLargestSize);
    Values.Take(Record.CompressedSize, kLongMarker, 8, kLargestOffset);
    auto Offset = static_cast<uint32_t>(Record.RelativeOffset);
    Values.Take(Offset, kLongMarker, 8, kLargestOffset);
    Record.RelativeOffset = static_cast<int32_t>(Offset);
    Values.Take(Record.DiskNumberStart, kWordMarker, 4, kWordMarker - 1);
    Record.ExtraField = WithoutExtraField(Record.ExtraField, AbZip64ExtraFieldId);
    return true;
}

void ApplyZip64Field(TAbZipLocalFileHeader& Header) {
    const auto Data = FindExtraField(Header.ExtraField, AbZip64ExtraFieldId);
    if (!Data) return;
    TZip64Values Values(*Data);
    Values.Take(Header.UncompressedSize, kLongMarker, 8, kLargestSize);
    Values.Take(Header.CompressedSize, kLongMarker, 8, kLargestOffset);
}
