// Reading and writing the zip records. The fixed part of a record is moved
// in one transfer and decoded little-endian from a byte buffer, so the
// layout stays visible as a list of offsets in field order.
#include "zip/ZipRecords.h"

#include "archive/Errors.h"

#include <array>
#include <cstddef>

namespace {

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
    void Length(const std::string& Part) {
        if (Part.size() > 0xFFFF) throw EAbException("A zip record part is longer than 65535 bytes");
        Word(static_cast<uint16_t>(Part.size()));
    }
    void Bytes(const std::string& Part) { FBytes += Part; }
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

} // namespace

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
    TFieldWriter Field;
    Field.Long(ValidSignature);
    Field.Word(VersionNeededToExtract);
    Field.Word(GeneralPurposeBitFlag);
    Field.Word(CompressionMethod);
    Field.Word(LastModFileTime);
    Field.Word(LastModFileDate);
    Field.Long(CRC32);
    Field.Long(CompressedSize);
    Field.Long(UncompressedSize);
    Field.Length(FileName);
    Field.Length(ExtraField);
    Field.Bytes(FileName);
    Field.Bytes(ExtraField);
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
    RelativeOffset = static_cast<int32_t>(Field.Long());
    FileName = ReadPart(Stream, NameLength);
    ExtraField = ReadPart(Stream, ExtraLength);
    FileComment = ReadPart(Stream, CommentLength);
    if (!IsValid()) throw EAbZipInvalid();
}

void TAbZipDirectoryFileHeader::WriteRecord(TStream& Stream) const {
    TFieldWriter Field;
    Field.Long(ValidSignature);
    Field.Word(VersionMadeBy);
    Field.Word(VersionNeededToExtract);
    Field.Word(GeneralPurposeBitFlag);
    Field.Word(CompressionMethod);
    Field.Word(LastModFileTime);
    Field.Word(LastModFileDate);
    Field.Long(CRC32);
    Field.Long(CompressedSize);
    Field.Long(UncompressedSize);
    Field.Length(FileName);
    Field.Length(ExtraField);
    Field.Length(FileComment);
    Field.Word(DiskNumberStart);
    Field.Word(InternalFileAttributes);
    Field.Long(ExternalFileAttributes);
    Field.Long(static_cast<uint32_t>(RelativeOffset));
    Field.Bytes(FileName);
    Field.Bytes(ExtraField);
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
    ZipfileComment = ReadPart(Stream, CommentLength);
    if (!IsValid()) throw EAbZipInvalid();
}

void TAbZipDirectoryFileFooter::WriteRecord(TStream& Stream) const {
    TFieldWriter Field;
    Field.Long(ValidSignature);
    Field.Word(DiskNumber);
    Field.Word(StartDiskNumber);
    Field.Word(EntriesOnDisk);
    Field.Word(TotalEntries);
    Field.Long(DirectorySize);
    Field.Long(DirectoryOffset);
    Field.Length(ZipfileComment);
    Field.Bytes(ZipfileComment);
    Field.WriteTo(Stream);
}

void TAbZipDataDescriptor::WriteRecord(TStream& Stream) const {
    TFieldWriter Field;
    Field.Long(CRC32);
    Field.Long(CompressedSize);
    Field.Long(UncompressedSize);
    Field.WriteTo(Stream);
}
