// The zip format of the archive engine. It reads an archive through its
// central directory into zip items, makes new items with their stored names,
// writes a whole new image of the archive on every save and puts it in place
// of the old file, and handles spanned sets (image files or removable disks).
// The coding of single items is not done here but through hooks installed by
// the owner: extraction, testing and compression.
// A save never damages the archive it replaces: an archive file is written
// as a new file beside it and renamed over it once complete, and a save that
// fails leaves every item describing the old file.
#pragma once

#include "archive/Archive.h"
#include "zip/ItemExtents.h"
#include "zip/ZipItem.h"
#include "zip/ZipRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAbSpanStream;
class TAbVirtualMemoryStream;
class TFileStream;

// The first three as ever; the others write every non-empty item with that
// method (zip/methods/), whatever its size.
enum TAbZipSupportedMethod : uint8_t {
    smStored = 0,
    smDeflated = 1,
    smBestMethod = 2,
    smBzip2 = 3,
    smLzma = 4,
    smXz = 5,
    smZstd = 6,
    smDeflate64 = 7
};
// How a password encrypts the items a save compresses: the traditional zip
// encryption, or WinZip AES with a key of that strength (AE-2).
enum TAbZipEncryptionMethod : uint8_t { emTraditional = 0, emAes128 = 1, emAes192 = 2, emAes256 = 3 };
enum TAbZipDeflationOption : uint8_t {
    doInvalid = 0,
    doNormal = 1,
    doMaximum = 2,
    doFast = 3,
    doSuperFast = 4
};

class TAbZipArchive;

// The procedures that code single items, installed from outside.
using TAbZipExtractHelper =
    std::function<void(TAbZipArchive& Sender, TAbZipItem& Item, const std::string& NewName)>;
using TAbZipExtractToStreamHelper =
    std::function<void(TAbZipArchive& Sender, TAbZipItem& Item, TStream& OutStream)>;
using TAbZipTestHelper = std::function<void(TAbZipArchive& Sender, TAbZipItem& Item)>;
using TAbZipInsertHelper = std::function<void(TAbZipArchive& Sender, TAbZipItem& Item, TStream& OutStream)>;
// InStream is the archive's InStream, absent when none was set.
using TAbZipInsertFromStreamHelper =
    std::function<void(TAbZipArchive& Sender, TAbZipItem& Item, TStream& OutStream, TStream* InStream)>;

using TAbNeedPasswordEvent = std::function<void(TObject* Sender, std::string& NewPassword)>;
using TAbRequestDiskEvent = std::function<void(TObject* Sender, bool& Abort)>;
using TAbRequestNthDiskEvent = std::function<void(TObject* Sender, uint8_t DiskNumber, bool& Abort)>;

class TAbZipArchive : public TAbArchive {
public:
    // The archive on a file (a full path), opened with a file open mode.
    TAbZipArchive(const std::string& FileName, uint16_t Mode);
    // The archive on a stream that the caller keeps owning.
    TAbZipArchive(TStream* Stream, const std::string& ArchiveName);

    std::unique_ptr<TAbArchiveItem> NewItem(const std::string& FileSpec) override;
    void ExtractItemAt(int32_t Index, const std::string& NewName) override;
    void ExtractItemAtToStream(int32_t Index, TStream& OutStream) override;
    void LoadArchive() override;
    void SaveArchive() override;
    void VerifyItemAt(int32_t Index) override;
    std::string MakeStoredName(const std::string& FileSpec) override;
    void DoSpanImageRequest(TObject* Sender, int32_t ImageNumber, std::string& ImageName,
                            bool& Abort) override;

    virtual void RequestLastDisk(bool& Abort);
    virtual void RequestNthDisk(uint8_t DiskNumber, bool& Abort);
    virtual void RequestBlankDisk(bool& Abort);

    // Replaces the archive's stream by one on span SpanNumber (-1: the span
    // that holds the end record) and points Stream, the caller's copy of the
    // archive's stream, at it. A cancelled request raises EAbUserAbort.
    void OpenSpan(int32_t SpanNumber, TStream*& Stream, bool& Abort);
    void RequestSpanImage(bool Writing, int32_t ImageNumber, bool& Abort, std::string& ImageName);

    const std::string& ArchiveComment() const { return FEndRecord.ZipfileComment; }
    // Kept in the end record and written by the next save.
    void SetArchiveComment(const std::string& Value);

    TAbZipSupportedMethod CompressionMethodToUse() const { return FCompressionMethodToUse; }
    void SetCompressionMethodToUse(TAbZipSupportedMethod Value) { FCompressionMethodToUse = Value; }
    uint16_t CurrentSpan() const { return FCurrentSpan; }
    void SetCurrentSpan(uint16_t Value) { FCurrentSpan = Value; }
    TAbZipDeflationOption DeflationOption() const { return FDeflationOption; }
    void SetDeflationOption(TAbZipDeflationOption Value) { FDeflationOption = Value; }
    bool OnRemovableDrive() const { return FOnRemovableDrive; }
    const TAbZipDirectoryFileFooter& EndRecord() const { return FEndRecord; }
    bool HasStub() const { return FHasStub; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& Value) { FPassword = Value; }
    TAbZipEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
    void SetEncryptionMethod(TAbZipEncryptionMethod Value) { FEncryptionMethod = Value; }
    uint8_t PasswordRetries() const { return FPasswordRetries; }
    void SetPasswordRetries(uint8_t Value) { FPasswordRetries = Value; }
    int64_t StubSize() const { return FStubSize; }
    // Bytes found in front of the archive that its offsets do not count
    // ("extra bytes at the beginning"): the load moved every item by this
    // much, and a listing should warn about it. 0 for a sound archive
    // and after a save, which writes offsets counted from the file's start
    // and keeps those bytes in front.
    int64_t LeadingBytes() const { return FLeadingBytes; }
    // Whether Item's data, ending at DataEnd, runs into another item's entry.
    bool ItemDataOverlaps(const TAbZipItem& Item, int64_t DataEnd) {
        return FItemExtents.OverlapsAnother(ItemList(), Item, DataEnd);
    }
    bool AutoSpanNames() const { return FAutoSpanNames; }

    TAbZipExtractHelper ExtractHook;
    TAbZipExtractToStreamHelper ExtractToStreamHook;
    TAbZipTestHelper TestHook;
    TAbZipInsertHelper InsertHook;
    TAbZipInsertFromStreamHelper InsertFromStreamHook;

    TAbNeedPasswordEvent OnNeedPassword;
    TAbRequestDiskEvent OnRequestLastDisk;
    TAbRequestNthDiskEvent OnRequestNthDisk;
    TAbRequestDiskEvent OnRequestBlankDisk;

private:
    struct TSavePlan;

    TAbZipItem& ZipItemAt(int32_t Index);
    void WriteImage(TAbVirtualMemoryStream& Image, TSavePlan& Plan);
    void CopyItem(TAbZipItem& Item, TStream& Image, TSavePlan& Plan);
    // False when the item could not be compressed and was left out.
    bool CompressItem(TAbZipItem& Item, TAbVirtualMemoryStream& Image, TSavePlan& Plan);
    void PutImageInPlace(TStream& Image, TSavePlan& Plan, bool SpanSetWritten);
    // Locks the archive file for the save (through Guard when the archive
    // holds no open file of it); EInOutError 32 when that is refused.
    void LockArchiveFile(std::unique_ptr<TFileStream>& Guard);
    void ReplaceArchiveFiles(TStream& Image, const TSavePlan& Plan, bool SpanSetWritten);
    void WriteDiskSet(TStream& Image);
    // Tail: the end record's position; DirectoryEnd: where the directory
    // ends, at the Zip64 end record when there is one, else Tail.
    void ReadCentralDirectory(int64_t Tail, int64_t DirectoryEnd);
    // A span stream on FileName with this archive's callbacks installed.
    std::unique_ptr<TStream> NewSpanStream(const std::string& FileName, uint16_t Mode, bool Removable);
    // Opens span SpanNumber (-1: not known yet) of the set as the archive's stream.
    void ReplaceBySpan(const std::string& FileName, int32_t SpanNumber, bool Removable, TStream*& Stream);
    void LabelDisk(int32_t Number);

    TAbZipSupportedMethod FCompressionMethodToUse = smStored;
    uint16_t FCurrentSpan = 0;
    TAbZipDeflationOption FDeflationOption = doInvalid;
    bool FOnRemovableDrive = false;
    TAbZipDirectoryFileFooter FEndRecord;
    bool FHasStub = false;
    std::string FPassword;
    TAbZipEncryptionMethod FEncryptionMethod = emTraditional;
    uint8_t FPasswordRetries = 3;
    int64_t FStubSize = 0;
    int64_t FLeadingBytes = 0;
    // Bytes in front of the first item that a save copies as they are.
    int64_t FKeptPrefix = 0;
    bool FAutoSpanNames = false;
    TAbItemExtents FItemExtents;
};
