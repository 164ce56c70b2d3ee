// The Zip64 end record, its locator and the Zip64 extra field; see Zip64Records.h.
// Records are read whole into a buffer and decoded from there, so a record cut
// short by the end of the file is simply not there. The end record and its
// locator are written here; the extra field is written with its file header.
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
// Sizes and offsets are held signed: a value past this is damage, not data.
constexpr uint64_t kLargestValue = std::numeric_limits<int64_t>::max();

uint64_t LittleEndian(const uint8_t* Bytes, int Count) {
    uint64_t Value = 0;
    for (int I = 0; I < Count; ++I) Value |= uint64_t{Bytes[I]} << (8 * I);
    return Value;
}

template <size_t N> std::optional<std::array<uint8_t, N>> ReadAt(TStream& Stream, int64_t Offset) {
    if (Offset < 0 || Offset + static_cast<int64_t>(N) > Stream.Size()) return std::nullopt;
    std::array<uint8_t, N> Bytes{};
    Stream.Seek(Offset, soFromBeginning);
    if (Stream.Read(Bytes.data(), static_cast<int32_t>(N)) != static_cast<int32_t>(N)) return std::nullopt;
    return Bytes;
}

// Disk numbers stay 16-bit: a set of more files than that is refused.
uint16_t FittingDisk(uint64_t Value) {
    if (Value >= AbZipWordMarker) throw EAbZipTooLarge();
    return static_cast<uint16_t>(Value);
}

uint64_t Sane(uint64_t Value) {
    if (Value > kLargestValue) throw EAbZipInvalid();
    return Value;
}

void PutLittleEndian(std::string& Out, uint64_t Value, int Count) {
    for (int I = 0; I < Count; ++I) Out.push_back(static_cast<char>((Value >> (8 * I)) & 0xFF));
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
    return EndRecord.DiskNumber == AbZipWordMarker || EndRecord.StartDiskNumber == AbZipWordMarker ||
           EndRecord.EntriesOnDisk == AbZipWordMarker || EndRecord.TotalEntries == AbZipWordMarker ||
           EndRecord.DirectorySize == AbZipLongMarker || EndRecord.DirectoryOffset == AbZipLongMarker;
}

// Reads the marked values in field order from a Zip64 field's data.
class TZip64Values {
public:
    explicit TZip64Values(std::string Data) : FData(std::move(Data)) {}
    // The next 8-byte value, when Value holds the 32-bit marker.
    template <typename T> void Take(T& Value) {
        if (static_cast<uint64_t>(Value) != AbZipLongMarker) return;
        Value = static_cast<T>(Sane(Next(8)));
    }
    void TakeDisk(uint16_t& Disk) {
        if (Disk == AbZipWordMarker) Disk = FittingDisk(Next(4));
    }

private:
    uint64_t Next(size_t Width) {
        if (FAt + Width > FData.size()) throw EAbZipInvalid();
        const auto* Bytes = reinterpret_cast<const uint8_t*>(FData.data()) + FAt;
        FAt += Width;
        return LittleEndian(Bytes, static_cast<int>(Width));
    }

    std::string FData;
    size_t FAt = 0;
};

} // namespace

EAbZipTooLarge::EAbZipTooLarge()
    : EAbZipException("Archive too large for this version: a Zip64 disk number past its limits", 1) {}

int64_t ApplyZip64EndRecord(TStream& Stream, TAbZipDirectoryFileFooter& EndRecord, int64_t Tail) {
    const int64_t Locator = Tail - kLocatorSize;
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
    EndRecord.DiskNumber = FittingDisk(End->DiskNumber);
    EndRecord.StartDiskNumber = FittingDisk(End->StartDiskNumber);
    EndRecord.EntriesOnDisk = Sane(End->EntriesOnDisk);
    EndRecord.TotalEntries = Sane(End->TotalEntries);
    EndRecord.DirectorySize = Sane(End->DirectorySize);
    EndRecord.DirectoryOffset = Sane(End->DirectoryOffset);
    return At;
}

void WriteZip64EndRecords(TStream& Stream, const TAbZipDirectoryFileFooter& EndRecord,
                          uint64_t RecordOffset) {
    std::string Out;
    PutLittleEndian(Out, AbZip64EndRecordSignature, 4);
    PutLittleEndian(Out, kEndRecordCounted, 8);
    PutLittleEndian(Out, AbZip64VersionNeeded, 2);
    PutLittleEndian(Out, AbZip64VersionNeeded, 2);
    PutLittleEndian(Out, EndRecord.DiskNumber, 4);
    PutLittleEndian(Out, EndRecord.StartDiskNumber, 4);
    PutLittleEndian(Out, EndRecord.EntriesOnDisk, 8);
    PutLittleEndian(Out, EndRecord.TotalEntries, 8);
    PutLittleEndian(Out, EndRecord.DirectorySize, 8);
    PutLittleEndian(Out, EndRecord.DirectoryOffset, 8);
    PutLittleEndian(Out, AbZip64LocatorSignature, 4);
    PutLittleEndian(Out, EndRecord.DiskNumber, 4);
    PutLittleEndian(Out, RecordOffset, 8);
    PutLittleEndian(Out, uint64_t{EndRecord.DiskNumber} + 1, 4);
    Stream.WriteBuffer(Out.data(), static_cast<int32_t>(Out.size()));
}

bool ApplyZip64Field(TAbZipDirectoryFileHeader& Record) {
    const auto Data = FindExtraField(Record.ExtraField, AbZip64ExtraFieldId);
    if (!Data) return false;
    TZip64Values Values(*Data);
    Values.Take(Record.UncompressedSize);
    Values.Take(Record.CompressedSize);
    Values.Take(Record.RelativeOffset);
    Values.TakeDisk(Record.DiskNumberStart);
    Record.ExtraField = WithoutExtraField(Record.ExtraField, AbZip64ExtraFieldId);
    return true;
}

void ApplyZip64Field(TAbZipLocalFileHeader& Header) {
    const auto Data = FindExtraField(Header.ExtraField, AbZip64ExtraFieldId);
    if (!Data) return;
    TZip64Values Values(*Data);
    Values.Take(Header.UncompressedSize);
    Values.Take(Header.CompressedSize);
}
