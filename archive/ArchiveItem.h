// One stored file of an archive, independent of the archive format.
// Format items derive from it and override the virtual accessors; everything
// in the engine reads names, sizes, CRC, attributes, date and time through
// them so that a format item's own values are the ones seen. The hash-chain
// link belongs to the item list that holds the item.
#pragma once

#include <cstdint>
#include <string>

// The operation pending on an item until the archive is next saved.
enum TAbItemAction : uint8_t {
    iaVoid = 0,
    iaNone = 1,
    iaAdd = 2,
    iaDelete = 3,
    iaFreshen = 4,
    iaMove = 5,
    iaReplace = 6,
    iaStreamAdd = 7,
};

class TAbArchiveItem {
public:
    TAbArchiveItem() = default;
    virtual ~TAbArchiveItem() = default;
    TAbArchiveItem(const TAbArchiveItem&) = delete;
    TAbArchiveItem& operator=(const TAbArchiveItem&) = delete;

    virtual int64_t GetCompressedSize() const { return FCompressedSize; }
    virtual uint32_t GetCRC32() const { return FCRC32; }
    virtual uint32_t GetExternalAttributes() const { return FExternalAttributes; }
    virtual std::string GetStoredName() const { return FStoredName; }
    virtual bool GetEncrypted() const { return FEncrypted; }
    virtual uint16_t GetModDate() const { return FModDate; }
    virtual uint16_t GetModTime() const { return FModTime; }
    virtual int64_t GetUncompressedSize() const { return FUncompressedSize; }
    virtual void SetCompressedSize(int64_t Value) { FCompressedSize = Value; }
    virtual void SetCRC32(uint32_t Value) { FCRC32 = Value; }
    virtual void SetExternalAttributes(uint32_t Value) { FExternalAttributes = Value; }
    virtual void SetStoredName(const std::string& Value) { FStoredName = Value; }
    virtual void SetEncrypted(bool Value) { FEncrypted = Value; }
    virtual void SetModDate(uint16_t Value) { FModDate = Value; }
    virtual void SetModTime(uint16_t Value) { FModTime = Value; }
    virtual void SetUncompressedSize(int64_t Value) { FUncompressedSize = Value; }

    // Property-style readers over the virtual accessors.
    int64_t CompressedSize() const { return GetCompressedSize(); }
    uint32_t CRC32() const { return GetCRC32(); }
    uint32_t ExternalAttributes() const { return GetExternalAttributes(); }
    std::string StoredName() const { return GetStoredName(); }
    bool Encrypted() const { return GetEncrypted(); }
    uint16_t ModDate() const { return GetModDate(); }
    uint16_t ModTime() const { return GetModTime(); }
    int64_t UncompressedSize() const { return GetUncompressedSize(); }

    TAbItemAction Action() const { return FAction; }
    void SetAction(TAbItemAction Value) { FAction = Value; }
    const std::string& DiskName() const { return FDiskName; }
    void SetDiskName(const std::string& Value) { FDiskName = Value; }
    bool Tagged() const { return FTagged; }
    void SetTagged(bool Value) { FTagged = Value; }

    // Whether the stored name matches one file mask; a drive or network share
    // in front of the mask is ignored, "/" counts as "\".
    bool MatchesMask(const std::string& Mask) const;
    // Whether the stored name matches any of the masks separated by ";".
    bool MatchesMaskList(const std::string& Masks) const;

protected:
    TAbItemAction FAction = iaNone;
    int64_t FCompressedSize = 0;
    uint32_t FCRC32 = 0;
    std::string FDiskName;
    uint32_t FExternalAttributes = 0;
    std::string FStoredName;
    bool FEncrypted = false;
    uint16_t FModTime = 0;
    uint16_t FModDate = 0;
    bool FTagged = false;
    int64_t FUncompressedSize = 0;

private:
    friend class TAbArchiveList;
    TAbArchiveItem* FBucketNext = nullptr;
};
