// The zip item's accessors over its central record, the name conversion and
// the item's record reading and writing.
#include "zip/ZipItem.h"

#include "platform/CodePages.h"
#include "zip/ExtraFields.h"
#include "zip/Zip64Records.h"

#include <algorithm>

namespace {

// The "version made by" host number of Unix.
constexpr uint16_t kUnixHost = 3;

// A stored name is text: a byte 0 ends it.
std::string AsText(const std::string& Bytes) {
    return Bytes.substr(0, Bytes.find('\0'));
}

} // namespace

int64_t TAbZipItem::GetCompressedSize() const {
    return static_cast<int64_t>(FItemInfo.CompressedSize);
}

uint32_t TAbZipItem::GetCRC32() const {
    return FItemInfo.CRC32;
}

uint32_t TAbZipItem::GetExternalAttributes() const {
    return FItemInfo.ExternalFileAttributes;
}

std::string TAbZipItem::GetStoredName() const {
    if (auto Unicode = ExtraUnicodeName(FItemInfo.ExtraField, FItemInfo.FileName)) return *Unicode;
    const std::string Name = AsText(FItemInfo.FileName);
    const bool FromMsDos = (FItemInfo.VersionMadeBy >> 8) == 0;
    const bool AlreadyUtf8 = (FItemInfo.GeneralPurposeBitFlag & AbZipFlagUtf8Name) != 0;
    if (FromMsDos && !AlreadyUtf8 && AreFileApisAnsi()) return OemToAnsi(Name);
    return Name;
}

std::optional<int64_t> TAbZipItem::ModificationTime() const {
    return ExtraModificationTime(FItemInfo.ExtraField);
}

std::optional<uint32_t> TAbZipItem::UnixMode() const {
    const uint32_t Mode = FItemInfo.ExternalFileAttributes >> 16;
    if ((FItemInfo.VersionMadeBy >> 8) != kUnixHost || Mode == 0) return std::nullopt;
    return Mode;
}

void TAbZipItem::SetHostDetails(std::optional<uint32_t> Mode, int64_t UnixTime) {
    if (Mode) {
        FItemInfo.VersionMadeBy = static_cast<uint16_t>((kUnixHost << 8) | (FItemInfo.VersionMadeBy & 0xFF));
        FItemInfo.ExternalFileAttributes = (*Mode << 16) | (FItemInfo.ExternalFileAttributes & 0xFF);
    }
    FItemInfo.ExtraField = WithUnixTimeField(FItemInfo.ExtraField, UnixTime);
}

void TAbZipItem::DropTimeFields() {
    FItemInfo.ExtraField = WithoutTimeFields(FItemInfo.ExtraField);
}

bool TAbZipItem::GetEncrypted() const {
    return FItemInfo.IsEncrypted();
}

uint16_t TAbZipItem::GetModDate() const {
    return FItemInfo.LastModFileDate;
}

uint16_t TAbZipItem::GetModTime() const {
    return FItemInfo.LastModFileTime;
}

int64_t TAbZipItem::GetUncompressedSize() const {
    return static_cast<int64_t>(FItemInfo.UncompressedSize);
}

void TAbZipItem::SetCompressedSize(int64_t Value) {
    FItemInfo.CompressedSize = static_cast<uint64_t>(Value);
}

void TAbZipItem::SetCRC32(uint32_t Value) {
    FItemInfo.CRC32 = Value;
}

void TAbZipItem::SetExternalAttributes(uint32_t Value) {
    FItemInfo.ExternalFileAttributes = Value;
}

void TAbZipItem::SetStoredName(const std::string& Value) {
    TAbArchiveItem::SetStoredName(Value);
    FItemInfo.FileName = Value;
}

void TAbZipItem::SetModDate(uint16_t Value) {
    FItemInfo.LastModFileDate = Value;
}

void TAbZipItem::SetModTime(uint16_t Value) {
    FItemInfo.LastModFileTime = Value;
}

void TAbZipItem::SetUncompressedSize(int64_t Value) {
    TAbArchiveItem::SetUncompressedSize(Value);
    FItemInfo.UncompressedSize = static_cast<uint64_t>(Value);
}

void TAbZipItem::SetItemInfo(const TAbZipDirectoryFileHeader& Value) {
    FItemInfo = Value;
    TAbArchiveItem::SetStoredName(AsText(FItemInfo.FileName));
    TAbArchiveItem::SetUncompressedSize(static_cast<int64_t>(FItemInfo.UncompressedSize));
}

void TAbZipItem::ReadCentralRecord(TStream& Stream) {
    FItemInfo.ReadRecord(Stream);
    FReadAsZip64 = ApplyZip64Field(FItemInfo);
    TAbArchiveItem::SetStoredName(AsText(FItemInfo.FileName));
    std::string Disk = GetStoredName();
    std::replace(Disk.begin(), Disk.end(), '/', '\\');
    SetDiskName(Disk);
    SetAction(iaNone);
    SetTagged(false);
}

void TAbZipItem::WriteLocalHeader(TStream& Stream) const {
    TAbZipLocalFileHeader Header;
    Header.VersionNeededToExtract = VersionNeededToExtract();
    Header.GeneralPurposeBitFlag = GeneralPurposeBitFlag();
    Header.CompressionMethod = CompressionMethod() & 0x7F;
    Header.LastModFileTime = GetModTime();
    Header.LastModFileDate = GetModDate();
    Header.CRC32 = GetCRC32();
    Header.CompressedSize = FItemInfo.CompressedSize;
    Header.UncompressedSize = FItemInfo.UncompressedSize;
    // The very bytes of the central record: a converted name would differ
    // from it for names made under MS-DOS.
    Header.FileName = FItemInfo.FileName;
    Header.ExtraField = ExtraField();
    Header.WriteRecord(Stream);
}

void TAbZipItem::WriteCentralRecord(TStream& Stream) const {
    FItemInfo.WriteRecord(Stream);
}

void TAbZipItem::WriteDataDescriptor(TStream& Stream) const {
    TAbZipDataDescriptor{GetCRC32(), FItemInfo.CompressedSize, FItemInfo.UncompressedSize,
                         FItemInfo.SizesNeedZip64()}
        .WriteRecord(Stream);
}

void TAbZipItem::RaiseVersionForZip64() {
    if (FItemInfo.NeedsZip64())
        FItemInfo.VersionNeededToExtract = WithZip64Version(FItemInfo.VersionNeededToExtract);
}

int32_t TAbZipItem::DataDescriptorSize() const {
    return FItemInfo.SizesNeedZip64() ? AbZip64DataDescriptorSize : AbZipDataDescriptorSize;
}
