// The zip on-disk records: local file header, central directory file header,
// end of central directory record and the (write-only) data descriptor.
// Sizes, offsets and counts are held at 64 bits; a record reads its classic
// fields as they stand (markers included, which Zip64Records.h then
// replaces), and writes the markers and a Zip64 extra field only for values
// that do not fit, so an archive that fits the classic format is written as one.
// Each class holds one record's fields as public members, in the file's field
// order, and reads or writes the record little-endian at a stream's position.
// Names, extra fields and comments are byte strings; their length fields are
// derived from the strings, so a record can never announce bytes it lacks.
// A record cut short by the end of the stream is invalid (EAbZipInvalid),
// never filled from whatever a short read left behind; only the archive
// comment, which ends the file, is kept as far as it goes.
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <string>

// Signatures, and the two markers written at the start of a spanned set.
inline constexpr uint32_t AbZipLocalFileHeaderSignature = 0x04034B50;
inline constexpr uint32_t AbZipCentralDirectorySignature = 0x02014B50;
inline constexpr uint32_t AbZipEndCentralDirectorySignature = 0x06054B50;
inline constexpr uint32_t AbZipSpannedSetSignature = 0x08074B50;
inline constexpr uint32_t AbZipPossiblySpannedSignature = 0x30304B50;

// Fixed sizes of the records, without their variable parts.
inline constexpr int32_t AbZipLocalFileHeaderSize = 30;
inline constexpr int32_t AbZipCentralDirectoryHeaderSize = 46;
inline constexpr int32_t AbZipEndCentralDirectorySize = 22;
inline constexpr int32_t AbZipDataDescriptorSize = 12;
inline constexpr int32_t AbZip64DataDescriptorSize = 20;

// General purpose bit flag bits the engine looks at or sets.
inline constexpr uint16_t AbZipFlagEncrypted = 0x0001;
inline constexpr uint16_t AbZipFlagOption1 = 0x0002;
inline constexpr uint16_t AbZipFlagOption2 = 0x0004;
inline constexpr uint16_t AbZipFlagDataDescriptor = 0x0008;
inline constexpr uint16_t AbZipFlagUtf8Name = 0x0800;

inline constexpr uint16_t AbZipMethodImploded = 6;

// Zip64: the markers a classic field holds when its value is in the Zip64
// extra field (or end record), that field's id, and the version needed then.
inline constexpr uint32_t AbZipLongMarker = 0xFFFFFFFFu;
inline constexpr uint16_t AbZipWordMarker = 0xFFFF;
inline constexpr uint16_t AbZip64ExtraFieldId = 0x0001;
inline constexpr uint16_t AbZip64VersionNeeded = 45;

// Version (its host byte kept) raised to AbZip64VersionNeeded when below it.
uint16_t WithZip64Version(uint16_t Version);

// The fields both file headers share.
class TAbZipFileHeader {
public:
    virtual ~TAbZipFileHeader() = default;

    uint32_t ValidSignature;
    uint32_t Signature = 0;
    uint16_t VersionNeededToExtract = 0;
    uint16_t GeneralPurposeBitFlag = 0;
    uint16_t CompressionMethod = 0;
    uint16_t LastModFileTime = 0;
    uint16_t LastModFileDate = 0;
    uint32_t CRC32 = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    std::string FileName;
    std::string ExtraField;

    uint16_t FileNameLength() const { return static_cast<uint16_t>(FileName.size()); }
    uint16_t ExtraFieldLength() const { return static_cast<uint16_t>(ExtraField.size()); }

    bool IsValid() const { return Signature == ValidSignature; }
    // Whether a size outgrows its 32-bit field, so the record needs a Zip64 field.
    bool SizesNeedZip64() const;
    bool IsEncrypted() const { return (GeneralPurposeBitFlag & AbZipFlagEncrypted) != 0; }
    // Imploded items only: 8192 or 4096; 0 for every other method.
    uint16_t DictionarySize() const;
    // Imploded items only: 3 or 2; 0 for every other method.
    uint8_t ShannonFanoTreeCount() const;

protected:
    explicit TAbZipFileHeader(uint32_t Expected) : ValidSignature(Expected) {}
};

class TAbZipLocalFileHeader : public TAbZipFileHeader {
public:
    TAbZipLocalFileHeader() : TAbZipFileHeader(AbZipLocalFileHeaderSignature) {}

    // Reads the record at Stream's position and leaves Stream after it.
    // EAbZipInvalid for a wrong signature (the fields then hold what was read)
    // or a record cut short by the end of the stream.
    void ReadRecord(TStream& Stream);
    void WriteRecord(TStream& Stream) const;
};

class TAbZipDirectoryFileHeader : public TAbZipFileHeader {
public:
    TAbZipDirectoryFileHeader() : TAbZipFileHeader(AbZipCentralDirectorySignature) {}

    uint16_t VersionMadeBy = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalFileAttributes = 0;
    uint32_t ExternalFileAttributes = 0;
    int64_t RelativeOffset = 0;
    std::string FileComment;

    uint16_t FileCommentLength() const { return static_cast<uint16_t>(FileComment.size()); }
    // Whether a size or the offset outgrows its 32-bit field, so the record needs a Zip64 field.
    bool NeedsZip64() const;

    void ReadRecord(TStream& Stream);
    void WriteRecord(TStream& Stream) const;
};

// The end of central directory record, which also holds the archive comment.
class TAbZipDirectoryFileFooter {
public:
    uint32_t ValidSignature = AbZipEndCentralDirectorySignature;
    uint32_t Signature = 0;
    uint16_t DiskNumber = 0;
    uint16_t StartDiskNumber = 0;
    uint64_t EntriesOnDisk = 0;
    uint64_t TotalEntries = 0;
    uint64_t DirectorySize = 0;
    uint64_t DirectoryOffset = 0;
    std::string ZipfileComment;

    uint16_t ZipfileCommentLength() const { return static_cast<uint16_t>(ZipfileComment.size()); }
    bool IsValid() const { return Signature == ValidSignature; }
    // Whether a count or a position outgrows its classic field: the record is
    // then written with markers there, after a Zip64 end record and its locator.
    bool NeedsZip64() const;

    void ReadRecord(TStream& Stream);
    void WriteRecord(TStream& Stream) const;
};

// Written after an item's data when its flag has bit 3; never read back.
// Its sizes take 8 bytes each when the local header has a Zip64 field.
class TAbZipDataDescriptor {
public:
    uint32_t CRC32 = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    bool Zip64 = false;

    void WriteRecord(TStream& Stream) const;
};
