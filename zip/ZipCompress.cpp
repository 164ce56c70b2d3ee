// Item compression. The compressed data goes to a virtual memory stream first
// so that the best-of choice can throw a Deflate result away and store
// instead. Every method encrypts the same way: the traditional encryption
// through an encrypting stream in front of the temporary stream, WinZip AES
// over the whole compressed result once it is final. Items under the
// traditional encryption carry a data descriptor (flag bit 3), so their
// encryption header checks the item's time rather than its CRC. The data read must be exactly the size
// recorded for the item: a file that shrank, grew or could not be read whole while it was added fails the
// item instead of leaving a record whose size and data disagree.
#include "zip/ZipCompress.h"

#include "archive/Crc32.h"
#include "archive/Errors.h"
#include "archive/FileServices.h"
#include "archive/PercentOf.h"
#include "archive/VirtualMemoryStream.h"
#include "deflate/CryptStreams.h"
#include "deflate/Deflate.h"
#include "deflate/DeflateHelper.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/HostDetails.h"
#include "zip/WinZipAes.h"
#include "zip/ZipFolderItem.h"
#include "zip/methods/ZipMethod.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace {

constexpr int32_t kStoredChunk = 1024;

bool UsesAes(const TAbZipArchive& Archive) {
    return !Archive.Password().empty() && Archive.EncryptionMethod() != emTraditional;
}

// With a password for the traditional encryption, an encrypting stream over
// Temp that has written its header; else none.
std::unique_ptr<TAbDfEncryptStream> NewEncryptStream(const TAbZipArchive& Archive, const TAbZipItem& Item,
                                                     TStream& Temp) {
    if (Archive.Password().empty() || UsesAes(Archive)) return nullptr;
    const uint32_t Verifier = static_cast<uint32_t>(Item.GetModTime()) << 16;
    return std::make_unique<TAbDfEncryptStream>(Temp, Verifier, Archive.Password());
}

std::unique_ptr<TAbVirtualMemoryStream> NewTempStream(const TAbZipArchive& Archive) {
    auto Temp = std::make_unique<TAbVirtualMemoryStream>();
    Temp->SetSwapFolder(Archive.TempDirectory());
    return Temp;
}

void PrepareItem(TAbZipItem& Item, TStream& InStream) {
    Item.SetUncompressedSize(InStream.Size());
    Item.SetGeneralPurposeBitFlag(0);
    Item.SetCompressedSize(0);
    if (!dynamic_cast<TFileStream*>(&InStream)) {
        const uint32_t Now = NowAsDosDateTime();
        Item.SetModTime(static_cast<uint16_t>(Now & 0xFFFF));
        Item.SetModDate(static_cast<uint16_t>(Now >> 16));
        Item.SetExternalAttributes(0);
    }
    Item.SetVersionMadeBy(static_cast<uint16_t>((Item.VersionMadeBy() & 0xFF00) | 20));
}

void StoreItemData(TAbZipArchive& Archive, TAbZipItem& Item, TStream& Temp, TStream& InStream) {
    Item.SetCompressionMethod(0);
    const auto Encrypt = NewEncryptStream(Archive, Item, Temp);
    TStream& To = Encrypt ? *Encrypt : Temp;

    const int64_t InputSize = InStream.Size();
    int64_t Total = 0;
    uint8_t LastPercent = 0;
    bool Abort = false;
    uint32_t Crc = 0xFFFFFFFFu;
    std::array<uint8_t, kStoredChunk> Chunk;
    for (int32_t Count = InStream.Read(Chunk.data(), kStoredChunk); Count > 0 && !Abort;
         Count = InStream.Read(Chunk.data(), kStoredChunk)) {
        if (Archive.OnProgress) {
            Total += Count;
            const uint8_t Percent = RoundedPercent(Total, InputSize);
            if (Percent != LastPercent) Archive.OnProgress(Percent, Abort);
            LastPercent = Percent;
        }
        Crc32Update(Crc, Chunk.data(), Count);
        To.WriteBuffer(Chunk.data(), Count);
    }
    Item.SetCRC32(~Crc);
    if (Archive.OnProgress && LastPercent < 100) Archive.OnProgress(100, Abort);
    if (Abort) throw EAbUserAbort();
}

void DeflateItemData(TAbZipArchive& Archive, TAbZipItem& Item, TStream& Temp, TStream& InStream,
                     bool Deflate64 = false) {
    Item.SetCompressionMethod(Deflate64 ? 9 : 8);
    TAbDeflateHelper Helper;
    if (Deflate64) Helper.SetOptions(Helper.Options() | dfoDeflate64);
    Helper.SetSourceSize(InStream.Size());
    Helper.SetLevelLetter('0');
    uint16_t OptionBits = 0;
    switch (Archive.DeflationOption()) {
    case doNormal:
        Helper.SetLevelLetter('n');
        break;
    case doMaximum:
        Helper.SetLevelLetter('x');
        OptionBits = AbZipFlagOption1;
        break;
    case doFast:
        Helper.SetLevelLetter('f');
        OptionBits = AbZipFlagOption2;
        break;
    case doSuperFast:
        Helper.SetLevelLetter('s');
        OptionBits = AbZipFlagOption1 | AbZipFlagOption2;
        break;
    case doInvalid:
        break;
    }
    Item.SetGeneralPurposeBitFlag(Item.GeneralPurposeBitFlag() | OptionBits);
    Helper.SetProgressStep(
        [&Archive](int32_t Percent) { Archive.CheckCoderProgress(static_cast<uint8_t>(Percent)); });
    const auto Encrypt = NewEncryptStream(Archive, Item, Temp);
    Item.SetCRC32(Deflate(InStream, Encrypt ? static_cast<TStream&>(*Encrypt) : Temp, &Helper));
}

uint16_t MethodNumberOf(TAbZipSupportedMethod Choice) {
    switch (Choice) {
    case smBzip2:
        return 12;
    case smLzma:
        return 14;
    case smXz:
        return 95;
    case smZstd:
        return 93;
    default:
        return 0;
    }
}

TMethodEffort EffortOf(TAbZipDeflationOption Option) {
    switch (Option) {
    case doMaximum:
        return TMethodEffort::Maximum;
    case doFast:
        return TMethodEffort::Fast;
    case doSuperFast:
    case doInvalid:
        return TMethodEffort::Fastest;
    case doNormal:
        break;
    }
    return TMethodEffort::Normal;
}

// A method of zip/methods/; with a password its output goes through the
// encrypting stream, as Deflate's does.
void EncodeItemData(TAbZipArchive& Archive, TAbZipItem& Item, const TZipMethod& Method, TStream& Temp,
                    TStream& InStream) {
    Item.SetCompressionMethod(Method.Number);
    const auto Encrypt = NewEncryptStream(Archive, Item, Temp);
    TMethodInput Input(InStream, InStream.Size() - InStream.Position(),
                       [&Archive](uint8_t Percent) { Archive.CheckCoderProgress(Percent); });
    TMethodOutput Output(Encrypt ? static_cast<TStream&>(*Encrypt) : Temp);
    const uint16_t Flag = Method.Encode(Input, Output, EffortOf(Archive.DeflationOption()));
    Item.SetGeneralPurposeBitFlag(Item.GeneralPurposeBitFlag() | Flag);
    Item.SetCRC32(Input.Crc32());
}

void FinishItem(TAbZipArchive& Archive, TAbZipItem& Item) {
    const TZipMethod* Method = FindZipMethod(Item.CompressionMethod());
    const uint16_t Builtin = Item.CompressionMethod() == 9 ? 21 : Item.CompressionMethod() == 8 ? 20 : 10;
    Item.SetVersionNeededToExtract(Method ? Method->VersionNeeded : Builtin);
    // A replaced item may bring the AES field of its former data.
    Item.SetExtraField(WithAesField(Item.ExtraField(), std::nullopt));
    if (!Archive.Password().empty() && !UsesAes(Archive))
        Item.SetGeneralPurposeBitFlag(Item.GeneralPurposeBitFlag() | AbZipFlagEncrypted |
                                      AbZipFlagDataDescriptor);
}

// The compressed data in Temp, encrypted with WinZip AES (AE-2: the
// authentication code replaces the CRC, which the record then leaves 0); the
// real method moves to the AES field.
std::unique_ptr<TAbVirtualMemoryStream> SealWithAes(const TAbZipArchive& Archive, TAbZipItem& Item,
                                                    TStream& Temp) {
    const auto Strength = static_cast<uint8_t>(Archive.EncryptionMethod());
    auto Sealed = NewTempStream(Archive);
    WriteAesData(Temp, *Sealed, Strength, Archive.Password());
    Item.SetExtraField(WithAesField(Item.ExtraField(), TAesField{2, Strength, Item.CompressionMethod()}));
    Item.SetCompressionMethod(kAesMethod);
    Item.SetVersionNeededToExtract(std::max(Item.VersionNeededToExtract(), kAesVersionNeeded));
    Item.SetCRC32(0);
    Item.SetGeneralPurposeBitFlag(Item.GeneralPurposeBitFlag() | AbZipFlagEncrypted);
    return Sealed;
}

// Raises unless the source was read from Start to exactly Expected bytes on
// and holds nothing more.
void RequireWholeSource(TStream& Source, int64_t Start, int64_t Expected) {
    const int64_t Read = int64_t{Source.Position()} - Start;
    uint8_t More = 0;
    if (Read != Expected || Source.Read(&More, 1) != 0)
        throw EAbException(
            "The file changed or could not be read whole while it was added: " + std::to_string(Read) +
            " bytes read where " + std::to_string(Expected) + " were expected");
}

// Restores the current directory when the file has been opened, or failed to.
class TCurrentDirGuard {
public:
    TCurrentDirGuard() : FSaved(GetCurrentDir()) {}
    ~TCurrentDirGuard() {
        if (!FRestored) SetCurrentDir(FSaved);
    }
    void Restore() {
        FRestored = true;
        if (!SetCurrentDir(FSaved)) RaiseLastOSError();
    }

private:
    std::string FSaved;
    bool FRestored = false;
};

} // namespace

void CompressStreamItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream, TStream* InStream) {
    if (!InStream) throw EAbZipNoInsertion();
    auto Temp = NewTempStream(Archive);
    PrepareItem(Item, *InStream);
    // The item's DOS time is the new content's; an exact time left from an
    // item it replaces would be read in its place.
    Item.DropTimeFields();
    const int64_t Start = InStream->Position();
    const int64_t Expected = Item.GetUncompressedSize() - Start;

    if (InStream->Size() <= 0) {
        Item.SetCRC32(0);
        StoreItemData(Archive, Item, *Temp, *InStream);
    } else {
        switch (Archive.CompressionMethodToUse()) {
        case smStored:
            StoreItemData(Archive, Item, *Temp, *InStream);
            break;
        case smDeflated:
            DeflateItemData(Archive, Item, *Temp, *InStream);
            break;
        case smDeflate64:
            DeflateItemData(Archive, Item, *Temp, *InStream, true);
            break;
        case smBestMethod: {
            DeflateItemData(Archive, Item, *Temp, *InStream);
            if (Temp->Size() > InStream->Size()) {
                InStream->SetPosition(Start);
                Temp = NewTempStream(Archive);
                StoreItemData(Archive, Item, *Temp, *InStream);
            }
            break;
        }
        default: {
            const TZipMethod* Method = FindZipMethod(MethodNumberOf(Archive.CompressionMethodToUse()));
            if (!Method) throw EAbZipInvalidMethod();
            EncodeItemData(Archive, Item, *Method, *Temp, *InStream);
            break;
        }
        }
    }
    RequireWholeSource(*InStream, Start, Expected);
    FinishItem(Archive, Item);
    if (UsesAes(Archive)) Temp = SealWithAes(Archive, Item, *Temp);
    OutStream.CopyFrom(*Temp, 0);
    Item.SetCompressedSize(OutStream.Size());
    Item.SetInternalFileAttributes(0);
}

void CompressFileItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream) {
    if (IsFolderEntryName(Item.StoredName())) {
        CompressFolderItem(Archive, Item);
        return;
    }
    std::unique_ptr<TFileStream> File;
    {
        TCurrentDirGuard Directory;
        if (!Archive.BaseDirectory().empty() && !SetCurrentDir(Archive.BaseDirectory())) RaiseLastOSError();
        std::string Name = Item.DiskName();
        if (Item.VersionMadeBy() < 256) Name = OemToAnsi(Name);
        File = std::make_unique<TFileStream>(Name, fmOpenRead | fmShareDenyWrite);
        Item.SetExternalAttributes(static_cast<uint32_t>(ReadFileAttributes(Name)));
        Item.SetUncompressedSize(File->Size());
        Directory.Restore();
    }
    const uint32_t DateTime = FileDosDateTime(*File);
    Item.SetModTime(static_cast<uint16_t>(DateTime & 0xFFFF));
    Item.SetModDate(static_cast<uint16_t>(DateTime >> 16));
    CompressStreamItem(Archive, Item, OutStream, File.get());
    if (Archive.StoreOptions() & soHostDetails) {
        const THostDetails Details = HostDetailsOf(*File);
        Item.SetHostDetails(Details.UnixMode, Details.ModificationTime);
    }
}
