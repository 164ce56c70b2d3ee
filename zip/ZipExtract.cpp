// ExtractItemToStream: the item's local header, then one of four decoding
// paths chosen by the local header's method, each giving the CRC-32 of what it
// wrote: stored, Deflate, the methods of zip/methods/ (bzip2, LZMA, XZ,
// Zstandard, PPMd) and the legacy ones. Passwords: the stored, inflate and methods'
// paths verify the traditional encryption header themselves and ask the
// archive for another password after a failure; the legacy path leaves that
// to its TAbZDecoder. A WinZip AES item (method 99) is decrypted in front of
// the same paths and its authentication code checked after them. No path lets
// the output grow past the item's declared size, and an item whose data runs
// into another item's entry is refused before any decoding.
#include "zip/ZipExtract.h"

#include "archive/Crc32.h"
#include "archive/Errors.h"
#include "archive/PercentOf.h"
#include "deflate/CryptStreams.h"
#include "deflate/DeflateExceptions.h"
#include "deflate/DeflateHelper.h"
#include "deflate/Inflate.h"
#include "zip/BitBucketStream.h"
#include "zip/LegacyDecoder.h"
#include "zip/UnzipHelper.h"
#include "zip/WinZipAes.h"
#include "zip/ZipItemSpan.h"
#include "zip/methods/ZipMethod.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr uint8_t kHighestVersionNeeded = 63;
constexpr int32_t kStoredChunk = 1024;
constexpr const char* kLongerThanDeclared = "Item data is longer than its declared size";
constexpr const char* kShorterThanDeclared = "Item data is shorter than its declared size";
constexpr const char* kOverlappingItem = "Item data overlaps another item";
constexpr const char* kInvalidName = "Invalid stored name";
constexpr const char* kNoAesField = "AES-encrypted item without a valid AES extra field";
constexpr const char* kNotAuthentic =
    "AES authentication code does not match: wrong password or damaged data";

// Passes writes on to the target until the declared size is reached: a byte
// past it means the data does not match its header, and it never reaches the
// target (a small item must not be able to fill the disk, nor keep a test
// busy). Without a target the bytes are counted and dropped, for testing: the
// position then always stands at the end of what was written.
class TDeclaredSizeCap : public TStream {
public:
    TDeclaredSizeCap(TStream* Target, int64_t Limit) : FTarget(Target), FLeft(Limit) {}
    int32_t Read(void* Buffer, int32_t Count) override { return FTarget ? FTarget->Read(Buffer, Count) : 0; }
    int32_t Write(const void* Buffer, int32_t Count) override {
        if (Count > FLeft) throw EAbException(kLongerThanDeclared);
        FLeft -= Count;
        FWritten += Count;
        return FTarget ? FTarget->Write(Buffer, Count) : Count;
    }
    int64_t Seek(int64_t Offset, int Origin) override {
        if (FTarget) return FTarget->Seek(Offset, Origin);
        return FWritten;
    }

private:
    TStream* FTarget;
    int64_t FLeft;
    int64_t FWritten = 0;
};

// An item's compressed data: in the archive, where a path undoes the
// traditional encryption itself, or behind an AES stream that decrypts it.
// Method is the one the decoder is told (the central record's, or the one
// inside the AES field).
struct TItemData {
    TStream& Source;
    int64_t Size;
    uint16_t Method;
    bool Traditional;
};

// Asks the archive's password event; an empty answer is an abort and keeps the password.
bool RequestPassword(TAbZipArchive& Archive) {
    if (!Archive.OnNeedPassword) return false;
    std::string NewPassword = Archive.Password();
    Archive.OnNeedPassword(&Archive, NewPassword);
    if (NewPassword.empty()) return true;
    Archive.SetPassword(NewPassword);
    return false;
}

void EnsurePassword(TAbZipArchive& Archive, int& Tries) {
    if (Archive.Password().empty()) {
        RequestPassword(Archive);
        ++Tries;
    }
    if (Archive.Password().empty()) throw EAbZipInvalidPassword();
}

// A decrypting stream over Source whose header has been verified; the last
// password asked for is tried too.
std::unique_ptr<TAbDfDecryptStream> OpenDecryptStream(TAbZipArchive& Archive, TStream& Source,
                                                      uint32_t Verifier) {
    int Tries = 0;
    EnsurePassword(Archive, Tries);
    auto Decrypt = std::make_unique<TAbDfDecryptStream>(Source, Verifier, Archive.Password());
    bool Valid = Decrypt->IsValid();
    while (!Valid && Tries < Archive.PasswordRetries()) {
        if (RequestPassword(Archive)) throw EAbUserAbort();
        Decrypt = std::make_unique<TAbDfDecryptStream>(Source, Verifier, Archive.Password());
        Valid = Decrypt->IsValid();
        ++Tries;
    }
    if (!Valid) throw EAbZipInvalidPassword();
    return Decrypt;
}

uint32_t CopyStoredData(TAbZipArchive& Archive, TAbZipItem& Item, const TItemData& Data, uint32_t Verifier,
                        TStream& OutStream) {
    std::unique_ptr<TAbDfDecryptStream> Decrypt;
    if (Data.Traditional) Decrypt = OpenDecryptStream(Archive, Data.Source, Verifier);
    TStream& From = Decrypt ? *Decrypt : Data.Source;

    const int64_t Size = Item.GetUncompressedSize();
    int64_t Remaining = Size;
    int64_t Done = 0;
    uint32_t Crc = 0xFFFFFFFFu;
    uint8_t LastPercent = 0;
    bool Abort = false;
    std::array<uint8_t, kStoredChunk> Chunk;
    try {
        int32_t Count =
            From.Read(Chunk.data(), static_cast<int32_t>(std::min<int64_t>(kStoredChunk, Remaining)));
        while (Count > 0 && Done < Size && !Abort) {
            Done += Count;
            Remaining -= Count;
            const uint8_t Percent = RoundedPercent(Done, Size);
            if (Percent != LastPercent) Archive.DoProgress(Percent, Abort);
            LastPercent = Percent;
            Crc32Update(Crc, Chunk.data(), Count);
            OutStream.WriteBuffer(Chunk.data(), Count);
            Count = From.Read(Chunk.data(), static_cast<int32_t>(std::min<int64_t>(kStoredChunk, Remaining)));
        }
        if (LastPercent < 100) Archive.DoProgress(100, Abort);
    } catch (const EAbUserAbort&) {
        Abort = true;
    }
    if (Abort) throw EAbUserAbort();
    return ~Crc;
}

uint32_t InflateItemData(TAbZipArchive& Archive, TAbZipItem& Item, const TItemData& Data, uint32_t Verifier,
                         TStream& OutStream) {
    TStream& Source = Data.Source;
    TAbDeflateHelper Helper;
    int32_t Options = Helper.Options();
    // A test keeps none of the output: the inflater's checksum is all it needs.
    const bool TestOnly = dynamic_cast<TAbBitBucketStream*>(&OutStream) != nullptr;
    if (Data.Method == 9) Options |= dfoDeflate64;
    Helper.SetOptions(Options);
    Helper.SetSourceSize(Data.Size);
    // The inflater ends early on an abort and gives no checksum; remember the
    // abort so that it is reported as one rather than as a CRC failure.
    bool Aborted = false;
    Helper.SetProgressStep([&Archive, &Aborted](int32_t Percent) {
        try {
            Archive.CheckCoderProgress(static_cast<uint8_t>(std::clamp(Percent, 0, 100)));
        } catch (const EAbAbortProgress&) {
            Aborted = true;
            throw;
        }
    });
    const int64_t Declared = Item.GetUncompressedSize();
    TDeclaredSizeCap Capped(TestOnly ? nullptr : &OutStream, Declared);
    const auto Run = [&] {
        const uint32_t Crc = Inflate(Source, Capped, &Helper);
        if (Aborted) throw EAbUserAbort();
        return Crc;
    };
    if (!Data.Traditional) return Run();

    int Tries = 0;
    EnsurePassword(Archive, Tries);
    Helper.SetVerifierValue(Verifier);
    const int64_t DataStart = Source.Position();
    for (;;) {
        Helper.SetPasswordText(Archive.Password());
        try {
            return Run();
        } catch (const EAbInflatePasswordError&) {
            if (RequestPassword(Archive)) throw EAbUserAbort();
            if (++Tries >= Archive.PasswordRetries()) throw EAbZipInvalidPassword();
            Source.SetPosition(DataStart);
        }
    }
}

// The methods beyond Deflate: their input ends at the compressed size (less
// the encryption header), their output must be exactly the declared size.
uint32_t DecodeByMethod(TAbZipArchive& Archive, TAbZipItem& Item, const TZipMethod& Method,
                        const TItemData& Data, uint32_t Verifier, TStream& OutStream) {
    std::unique_ptr<TAbDfDecryptStream> Decrypt;
    TStream& Source = Data.Source;
    int64_t Count = Data.Size;
    if (Data.Traditional) {
        Decrypt = OpenDecryptStream(Archive, Source, Verifier);
        Count -= 12;
    }
    const bool TestOnly = dynamic_cast<TAbBitBucketStream*>(&OutStream) != nullptr;
    const int64_t Declared = Item.GetUncompressedSize();
    TDeclaredSizeCap Capped(TestOnly ? nullptr : &OutStream, Declared);
    TMethodInput Input(Decrypt ? *Decrypt : Source, Count, [&Archive](uint8_t Percent) {
        try {
            Archive.CheckCoderProgress(Percent);
        } catch (const EAbAbortProgress&) {
            throw EAbUserAbort();
        }
    });
    TMethodOutput Output(Capped);
    Method.Decode(Input, Output, Item.GetUncompressedSize(), Item.GeneralPurposeBitFlag());
    if (Output.Count() != Declared) throw EAbException(kShorterThanDeclared);
    return Output.Crc32();
}

TAbZipDictionarySize DictionarySizeOf(const TAbZipItem& Item) {
    switch (Item.DictionarySize()) {
    case 4096:
        return ds4K;
    case 8192:
        return ds8K;
    default:
        return dsInvalid;
    }
}

uint32_t DecodeLegacyData(TAbZipArchive& Archive, TAbZipItem& Item, const TItemData& Data, uint32_t Verifier,
                          TStream& OutStream) {
    TStream& Source = Data.Source;
    std::shared_ptr<TAbZDecoder> Decoder;
    if (Data.Traditional) {
        TAbLegacyPasswordRequest Request;
        if (Archive.OnNeedPassword)
            Request = [&Archive](std::string& NewPassword) { Archive.OnNeedPassword(&Archive, NewPassword); };
        Decoder = NewLegacyDecoder(Archive.Password(), Source, Verifier, Archive.PasswordRetries(), Request);
    }
    TAbUnzipHelper Helper(Source, OutStream, Decoder.get());
    Helper.SetDictionarySize(DictionarySizeOf(Item));
    Helper.SetCompressedSize(static_cast<int32_t>(Data.Size));
    Helper.SetUnCompressedSize(Item.GetUncompressedSize());
    Helper.SetCompressionMethod(Data.Method);
    Helper.SetShannonFanoTreeCount(Item.ShannonFanoTreeCount());
    Helper.SetOnProgress([&Archive](uint8_t Percent, bool& Abort) { Archive.DoProgress(Percent, Abort); });
    if (Archive.IsSpanned() && &Source == Archive.Stream())
        Helper.SetOnNextSpan([&Archive]() -> TStream& { return OpenNextSpan(Archive); });
    return Helper.Execute();
}

// The decoding path of the method number Path.
uint32_t DecodeData(TAbZipArchive& Archive, TAbZipItem& Item, uint16_t Path, const TItemData& Data,
                    uint32_t Verifier, TStream& OutStream) {
    switch (Path) {
    case 0:
        return CopyStoredData(Archive, Item, Data, Verifier, OutStream);
    case 8:
    case 9:
        return InflateItemData(Archive, Item, Data, Verifier, OutStream);
    default:
        if (const TZipMethod* Method = FindZipMethod(Path))
            return DecodeByMethod(Archive, Item, *Method, Data, Verifier, OutStream);
        return DecodeLegacyData(Archive, Item, Data, Verifier, OutStream);
    }
}

// The AES keys of the archive's password, asking for another one while the
// verifier refuses it, as the traditional header does.
std::unique_ptr<TAesCipher> OpenAesCipher(TAbZipArchive& Archive, TStream& Source, uint8_t Strength) {
    int Tries = 0;
    EnsurePassword(Archive, Tries);
    auto Cipher = OpenAesData(Source, Strength, Archive.Password());
    while (!Cipher && Tries < Archive.PasswordRetries()) {
        if (RequestPassword(Archive)) throw EAbUserAbort();
        Cipher = OpenAesData(Source, Strength, Archive.Password());
        ++Tries;
    }
    if (!Cipher) throw EAbZipInvalidPassword();
    return Cipher;
}

// Method 99: the real method decodes from a decrypting stream; the
// authentication code is checked once the data has been read, before the
// item counts as extracted (the file's caller commits only then). AE-2
// items carry no CRC, so the code alone vouches for them.
bool DecodeAesItem(TAbZipArchive& Archive, TAbZipItem& Item, const TAbZipLocalFileHeader& Local,
                   TStream& OutStream) {
    std::optional<TAesField> Field = ReadAesField(Local.ExtraField);
    if (!Field) Field = ReadAesField(Item.ExtraField());
    if (!Field) throw EAbException(kNoAesField);
    const int64_t Size = Item.GetCompressedSize() - AesOverhead(Field->Strength);
    if (Size < 0) throw EAbException(kShorterThanDeclared);
    TStream& Source = *Archive.Stream();
    TAesDecryptStream Decrypted(Source, OpenAesCipher(Archive, Source, Field->Strength), Size);
    const uint32_t Crc =
        DecodeData(Archive, Item, Field->Method, {Decrypted, Size, Field->Method, false}, 0, OutStream);
    if (!Decrypted.Authentic()) throw EAbException(kNotAuthentic);
    return Field->VendorVersion == 2 || Crc == Item.GetCRC32();
}

} // namespace

void RequireReadableVersion(const TAbZipItem& Item) {
    if ((Item.VersionNeededToExtract() & 0xFF) > kHighestVersionNeeded) throw EAbZipVersion();
}

bool DecodeItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream) {
    RequireReadableVersion(Item);
    SwitchToItemSpan(Archive, Item, false);

    TStream& Source = *Archive.Stream();
    SeekToLocalHeader(Source, Item);
    TAbZipLocalFileHeader Local;
    Local.ReadRecord(Source);
    const int64_t DataEnd = Source.Position() + Item.GetCompressedSize();
    if (Archive.ItemDataOverlaps(Item, DataEnd)) throw EAbException(kOverlappingItem);
    const uint32_t Verifier = (Local.GeneralPurposeBitFlag & AbZipFlagDataDescriptor) != 0
                                  ? static_cast<uint32_t>(Local.LastModFileTime) << 16
                                  : Item.GetCRC32();

    if (Local.CompressionMethod == kAesMethod) return DecodeAesItem(Archive, Item, Local, OutStream);
    const TItemData Data{Source, Item.GetCompressedSize(), Item.CompressionMethod(), Item.GetEncrypted()};
    const uint32_t Crc = DecodeData(Archive, Item, Local.CompressionMethod, Data, Verifier, OutStream);
    return Crc == Verifier || Crc == Item.GetCRC32();
}

void RequireWholeName(const TAbZipItem& Item) {
    if (Item.ItemInfo().FileName.find('\0') != std::string::npos) throw EAbException(kInvalidName);
}

void ReportBadCrc(TAbZipArchive& Archive, TAbZipItem& Item) {
    if (!Archive.OnProcessItemFailure) throw EAbZipBadCRC();
    Archive.OnProcessItemFailure(&Archive, &Item, prExtract, errArchive, 23,
                                 std::make_exception_ptr(EAbZipBadCRC()));
}

void ExtractItemToStream(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream) {
    if (!DecodeItem(Archive, Item, OutStream)) ReportBadCrc(Archive, Item);
}
