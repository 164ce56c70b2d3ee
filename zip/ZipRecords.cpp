// Reading and writing the zip records. The fixed part of a record is moved
// in one transfer and decoded little-endian from a byte buffer, so the
// layout stays visible as a list of offsets in field order.
#include "zip/ZipRecords.h"

#include "archive/Errors.h"
#include "zip/ExtraFields.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

bool OutgrowsLong(uint64_t Value) {
    return Value >= AbZipLongMarker;
}

// The value a classic 32-bit field holds: the value, or the marker that sends
// readers to the Zip64 field.
uint32_t LongOrMarker(uint64_t Value) {
    return OutgrowsLong(Value) ? AbZipLongMarker : static_cast<uint32_t>(Value);
}

// Decodes consecutive little-endian fields of a fixed record part.
class TFieldReader {
public:
    explicit TFieldReader(const uint8_t* Bytes) : FBytes(Bytes) {}
    uint16_t Word() {
        const uint16_t Value = static_cast<uint16_t>(FBytes[FAt] | FBytes[FAt + 1] << 8);
        FAt += 2;
        return Value;
    }
    uint32_t Long() {
        const uint32_t Value = uint32_t{FBytes[FAt]} | uint32_t{FBytes[FAt + 1]} << 8 |
                               uint32_t{FBytes[FAt + 2]} << 16 | uint32_t{FBytes[FAt + 3]} << 24;
        FAt += 4;
        return Value;
    }

private:
    const uint8_t* FBytes;
    size_t FAt = 0;
};

// Collects a record little-endian, then writes it in one full transfer.
class TFieldWriter {
public:
    void Word(uint16_t Value) {
        FBytes.push_back(static_cast<char>(Value & 0xFF));
        FBytes.push_back(static_cast<char>(Value >> 8));
    }
    void Long(uint32_t Value) {
        Word(static_cast<uint16_t>(Value & 0xFFFF));
        Word(static_cast<uint16_t>(Value >> 16));
    }
    void LongLong(uint64_t Value) {
        Long(static_cast<uint32_t>(Value & AbZipLongMarker));
        Long(static_cast<uint32_t>(Value >> 32));
    }
    void Length(const std::string& Part) {
        if (Part.size() > 0xFFFF) throw EAbException("A zip record part is longer than 65535 bytes");
        Word(static_cast<uint16_t>(Part.size()));
    }
    void Bytes(const std::string& Part) { FBytes += Part; }
    const std::string& Collected() const { return FBytes; }
    void WriteTo(TStream& Stream) const {
        Stream.WriteBuffer(FBytes.data(), static_cast<int32_t>(FBytes.size()));
    }

private:
    std::string FBytes;
};

template <size_t N> std::array<uint8_t, N> ReadFixed(TStream& Stream) {
    std::array<uint8_t, N> Bytes;
    if (Stream.Read(Bytes.data(), static_cast<int32_t>(N)) != static_cast<int32_t>(N)) throw EAbZipInvalid();
    return Bytes;
}

std::string ReadPart(TStream& Stream, uint16_t Length) {
    std::string Part(Length, '\0');
    if (Length > 0 && Stream.Read(Part.data(), Length) != Length) throw EAbZipInvalid();
    return Part;
}

// Extra with its Zip64 field, holding Values, first (where other writers put
// it), and any Zip64 field it had taken out; Extra alone when Values is empty.
std::string WithZip64Field(const std::string& Extra, const std::string& Values) {
    const std::string Others = WithoutExtraField(Extra, AbZip64ExtraFieldId);
    if (Values.empty()) return Others;
    TFieldWriter Field;
    Field.Word(AbZip64ExtraFieldId);
    Field.Length(Values);
    Field.Bytes(Values);
    return Field.Collected() + Others;
}

} // namespace

uint16_t WithZip64Version(uint16_t Version) {
    return (Version & 0xFF) >= AbZip64VersionNeeded
               ? Version
               : static_cast<uint16_t>((Version & 0xFF00) | AbZip64VersionNeeded);
}

bool TAbZipFileHeader::SizesNeedZip64() const {
    return OutgrowsLong(CompressedSize) || OutgrowsLong(UncompressedSize);
}

uint16_t TAbZipFileHeader::DictionarySize() const {
    if (CompressionMethod != AbZipMethodImploded) return 0;
    return (GeneralPurposeBitFlag & AbZipFlagOption1) ? 8192 : 4096;
}

uint8_t TAbZipFileHeader::ShannonFanoTreeCount() const {
    if (CompressionMethod != AbZipMethodImploded) return 0;
    return (GeneralPurposeBitFlag & AbZipFlagOption2) ? 3 : 2;
}

void TAbZipLocalFileHeader::ReadRecord(TStream& Stream) {
    const auto Fixed = ReadFixed<AbZipLocalFileHeaderSize>(Stream);
    TFieldReader Field(Fixed.data());
    Signature = Field.Long();
    VersionNeededToExtract = Field.Word();
    GeneralPurposeBitFlag = Field.Word();
    CompressionMethod = Field.Word();
    LastModFileTime = Field.Word();
    LastModFileDate = Field.Word();
    CRC32 = Field.Long();
    CompressedSize = Field.Long();
    UncompressedSize = Field.Long();
    const uint16_t NameLength = Field.Word();
    const uint16_t ExtraLength = Field.Word();
    FileName = ReadPart(Stream, NameLength);
    ExtraField = ReadPart(Stream, ExtraLength);
    if (!IsValid()) throw EAbZipInvalid();
}

void TAbZipLocalFileHeader::WriteRecord(TStream& Stream) const {
    // A local Zip64 field holds both sizes, whichever outgrew its field, and
    // both classic fields then hold the marker.
    const bool Zip64 = SizesNeedZip64();
    TFieldWriter Values;
    if (Zip64) {
        Values.LongLong(UncompressedSize);
        Values.LongLong(CompressedSize);
    }
    const std::string Extra = WithZip64Field(ExtraField, Values.Collected());
    TFieldWriter Field;
    Field.Long(ValidSignature);
    Field.Word(Zip64 ? WithZip64Version(VersionNeededToExtract) : VersionNeededToExtract);
    Field.Word(GeneralPurposeBitFlag);
    Field.Word(CompressionMethod);
    Field.Word(LastModFileTime);
    Field.Word(LastModFileDate);
    Field.Long(CRC32);
    Field.Long(Zip64 ? AbZipLongMarker : static_cast<uint32_t>(CompressedSize));
    Field.Long(Zip64 ? AbZipLongMarker : static_cast<uint32_t>(UncompressedSize));
    Field.Length(FileName);
    Field.Length(Extra);
    Field.Bytes(FileName);
    Field.Bytes(Extra);
    Field.WriteTo(Stream);
}

void TAbZipDirectoryFileHeader::ReadRecord(TStream& Stream) {
    const auto Fixed = ReadFixed<AbZipCentralDirectoryHeaderSize>(Stream);
    TFieldReader Field(Fixed.data());
    Signature = Field.Long();
    VersionMadeBy = Field.Word();
    VersionNeededToExtract = Field.Word();
    GeneralPurposeBitFlag = Field.Word();
    CompressionMethod = Field.Word();
    LastModFileTime = Field.Word();
    LastModFileDate = Field.Word();
    CRC32 = Field.Long();
    CompressedSize = Field.Long();
    UncompressedSize = Field.Long();
    const uint16_t NameLength = Field.Word();
    const uint16_t ExtraLength = Field.Word();
    const uint16_t CommentLength = Field.Word();
    DiskNumberStart = Field.Word();
    InternalFileAttributes = Field.Word();
    ExternalFileAttributes = Field.Long();
    RelativeOffset = Field.Long();
    FileName = ReadPart(Stream, NameLength);
    ExtraField = ReadPart(Stream, ExtraLength);
    FileComment = ReadPart(Stream, CommentLength);
    if (!IsValid()) throw EAbZipInvalid();
}

void TAbZipDirectoryFileHeader::WriteRecord(TStream& Stream) const {
    // The central Zip64 field holds just the values that outgrew their fields, in this order.
    const auto Offset = static_cast<uint64_t>(RelativeOffset);
    TFieldWriter Values;
    if (OutgrowsLong(UncompressedSize)) Values.LongLong(UncompressedSize);
    if (OutgrowsLong(CompressedSize)) Values.LongLong(CompressedSize);
    if (OutgrowsLong(Offset)) Values.LongLong(Offset);
    const bool Zip64 = NeedsZip64();
    const std::string Extra = WithZip64Field(ExtraField, Values.Collected());
    TFieldWriter Field;
    Field.Long(ValidSignature);
    Field.Word(VersionMadeBy);
    Field.Word(Zip64 ? WithZip64Version(VersionNeededToExtract) : VersionNeededToExtract);
    Field.Word(GeneralPurposeBitFlag);
    Field.Word(CompressionMethod);
    Field.Word(LastModFileTime);
    Field.Word(LastModFileDate);
    Field.Long(CRC32);
    Field.Long(LongOrMarker(CompressedSize));
    Field.Long(LongOrMarker(UncompressedSize));
    Field.Length(FileName);
    Field.Length(Extra);
    Field.Length(FileComment);
    Field.Word(DiskNumberStart);
    Field.Word(InternalFileAttributes);
    Field.Long(ExternalFileAttributes);
    Field.Long(LongOrMarker(Offset));
    Field.Bytes(FileName);
    Field.Bytes(Extra);
    Field.Bytes(FileComment);
    Field.WriteTo(Stream);
}

void TAbZipDirectoryFileFooter::ReadRecord(TStream& Stream) {
    const auto Fixed = ReadFixed<AbZipEndCentralDirectorySize>(Stream);
    TFieldReader Field(Fixed.data());
    Signature = Field.Long();
    DiskNumber = Field.Word();
    StartDiskNumber = Field.Word();
    EntriesOnDisk = Field.Word();
    TotalEntries = Field.Word();
    DirectorySize = Field.Long();
    DirectoryOffset = Field.Long();
    const uint16_t CommentLength = Field.Word();
    // The comment ends the file: one cut short keeps the bytes that are there.
    ZipfileComment.assign(CommentLength, '\0');
    ZipfileComment.resize(
        static_cast<size_t>(std::max(Stream.Read(ZipfileComment.data(), CommentLength), 0)));
    if (!IsValid()) throw EAbZipInvalid();
}

bool TAbZipDirectoryFileHeader::NeedsZip64() const {
    return SizesNeedZip64() || OutgrowsLong(static_cast<uint64_t>(RelativeOffset));
}

bool TAbZipDirectoryFileFooter::NeedsZip64() const {
    return EntriesOnDisk >= AbZipWordMarker || TotalEntries >= AbZipWordMarker ||
           OutgrowsLong(DirectorySize) || OutgrowsLong(DirectoryOffset);
}

void TAbZipDirectoryFileFooter::WriteRecord(TStream& Stream) const {
    const auto WordOrMarker = [](uint64_t Value) {
        return Value >= AbZipWordMarker ? AbZipWordMarker : static_cast<uint16_t>(Value);
    };
    TFieldWriter Field;
    Field.Long(ValidSignature);
    Field.Word(DiskNumber);
    Field.Word(StartDiskNumber);
    Field.Word(WordOrMarker(EntriesOnDisk));
    Field.Word(WordOrMarker(TotalEntries));
    Field.Long(LongOrMarker(DirectorySize));
    Field.Long(LongOrMarker(DirectoryOffset));
    Field.Length(ZipfileComment);
    Field.Bytes(ZipfileComment);
    Field.WriteTo(Stream);
}

void TAbZipDataDescriptor::WriteRecord(TStream& Stream) const {
    TFieldWriter Field;
    Field.Long(CRC32);
    if (Zip64) {
        Field.LongLong(CompressedSize);
        Field.LongLong(UncompressedSize);
    } else {
        Field.Long(static_cast<uint32_t>(CompressedSize));
        Field.Long(static_cast<uint32_t>(UncompressedSize));
    }
    Field.WriteTo(Stream);
}
