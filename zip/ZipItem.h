// The zip item: an archive item whose zip values all live in one central
// directory record that it owns. Sizes, CRC-32, attributes, date and time are
// read from and written to that record; the generic fields of the base item
// are kept in step only where the engine reads them directly.
// Names from an MS-DOS host are stored in the OEM code page and reported
// converted (unless the record's UTF-8 flag says they already are), or by the
// UTF-8 name of a Unicode path field made for exactly those bytes; the
// records written, local header included, always keep the bytes as read.
#pragma once

#include "archive/ArchiveItem.h"
#include "platform/Streams.h"
#include "zip/ZipRecords.h"

#include <cstdint>
#include <optional>
#include <string>

class TAbZipItem : public TAbArchiveItem {
public:
    TAbZipItem() = default;

    int64_t GetCompressedSize() const override;
    uint32_t GetCRC32() const override;
    uint32_t GetExternalAttributes() const override;
    std::string GetStoredName() const override;
    bool GetEncrypted() const override;
    uint16_t GetModDate() const override;
    uint16_t GetModTime() const override;
    int64_t GetUncompressedSize() const override;
    void SetCompressedSize(int64_t Value) override;
    void SetCRC32(uint32_t Value) override;
    void SetExternalAttributes(uint32_t Value) override;
    void SetStoredName(const std::string& Value) override;
    void SetModDate(uint16_t Value) override;
    void SetModTime(uint16_t Value) override;
    void SetUncompressedSize(int64_t Value) override;

    uint16_t VersionMadeBy() const { return FItemInfo.VersionMadeBy; }
    void SetVersionMadeBy(uint16_t Value) { FItemInfo.VersionMadeBy = Value; }
    uint16_t VersionNeededToExtract() const { return FItemInfo.VersionNeededToExtract; }
    void SetVersionNeededToExtract(uint16_t Value) { FItemInfo.VersionNeededToExtract = Value; }
    uint16_t GeneralPurposeBitFlag() const { return FItemInfo.GeneralPurposeBitFlag; }
    void SetGeneralPurposeBitFlag(uint16_t Value) { FItemInfo.GeneralPurposeBitFlag = Value; }
    // The low 8 bits of the stored method.
    uint8_t CompressionMethod() const { return static_cast<uint8_t>(FItemInfo.CompressionMethod & 0xFF); }
    // Stores the low 7 bits of Value.
    void SetCompressionMethod(uint16_t Value) { FItemInfo.CompressionMethod = Value & 0x7F; }
    uint16_t DiskNumberStart() const { return FItemInfo.DiskNumberStart; }
    void SetDiskNumberStart(uint16_t Value) { FItemInfo.DiskNumberStart = Value; }
    void SetInternalFileAttributes(uint16_t Value) { FItemInfo.InternalFileAttributes = Value; }
    int64_t RelativeOffset() const { return FItemInfo.RelativeOffset; }
    void SetRelativeOffset(int64_t Value) { FItemInfo.RelativeOffset = Value; }
    const std::string& ExtraField() const { return FItemInfo.ExtraField; }
    void SetExtraField(const std::string& Value) { FItemInfo.ExtraField = Value; }
    // The exact modification time (seconds since 1970, UTC) that Unix and
    // NTFS hosts keep in the extra field, when the record has one.
    std::optional<int64_t> ModificationTime() const;
    // The Unix mode (type and permission bits) of an item made by a Unix
    // host, when its attributes hold one.
    std::optional<uint32_t> UnixMode() const;
    // Marks the item as made by a Unix host with Mode in the high half of the
    // attributes, whose low byte keeps its DOS bits (without a mode the maker
    // is left as it is), and keeps UnixTime in a Unix time field, replacing
    // any other time field.
    void SetHostDetails(std::optional<uint32_t> Mode, int64_t UnixTime);
    // Drops the exact-time fields a replaced item carried over from its old content.
    void DropTimeFields();
    // Whether the central record read had a Zip64 field (now applied and dropped).
    bool ReadAsZip64() const { return FReadAsZip64; }
    uint16_t DictionarySize() const { return FItemInfo.DictionarySize(); }
    uint8_t ShannonFanoTreeCount() const { return FItemInfo.ShannonFanoTreeCount(); }

    // The central record itself; replacing it keeps the generic name and size in step.
    const TAbZipDirectoryFileHeader& ItemInfo() const { return FItemInfo; }
    void SetItemInfo(const TAbZipDirectoryFileHeader& Value);

    // Reads the item from its central directory record at Stream's position,
    // with the values of its Zip64 field in place of the markers.
    void ReadCentralRecord(TStream& Stream);
    // A local header from the item's current values, with the central
    // record's name bytes.
    void WriteLocalHeader(TStream& Stream) const;
    void WriteCentralRecord(TStream& Stream) const;
    void WriteDataDescriptor(TStream& Stream) const;
    // The size of the data descriptor that WriteDataDescriptor writes.
    int32_t DataDescriptorSize() const;
    // Raises "version needed" to Zip64's when a size or the offset outgrows
    // its classic field, so the record held says what the written one says.
    void RaiseVersionForZip64();

private:
    TAbZipDirectoryFileHeader FItemInfo;
    bool FReadAsZip64 = false;
};
