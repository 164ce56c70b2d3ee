// ExtractItemToStream: the item's local header, then one of three decoding
// paths chosen by the local header's method, each giving the CRC-32 of what it
// wrote. Passwords: the stored and inflate paths verify the encryption header
// themselves and ask the archive for another password after a failure; the
// legacy path leaves that to its TAbZDecoder.
#include "zip/ZipExtract.h"

#include "archive/Crc32.h"
#include "archive/Errors.h"
#include "deflate/CryptStreams.h"
#include "deflate/DeflateExceptions.h"
#include "deflate/DeflateHelper.h"
#include "deflate/Inflate.h"
#include "zip/BitBucketStream.h"
#include "zip/LegacyDecoder.h"
#include "zip/RoundedPercent.h"
#include "zip/UnzipHelper.h"
#include "zip/ZipItemSpan.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr uint8_t kHighestVersionNeeded = 21;
constexpr int32_t kStoredChunk = 1024;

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

uint32_t CopyStoredData(TAbZipArchive& Archive, TAbZipItem& Item, TStream& Source, uint32_t Verifier,
                        TStream& OutStream) {
    std::unique_ptr<TAbDfDecryptStream> Decrypt;
    if (Item.GetEncrypted()) Decrypt = OpenDecryptStream(Archive, Source, Verifier);
    TStream& From = Decrypt ? *Decrypt : Source;

    const int32_t Size = static_cast<int32_t>(Item.GetUncompressedSize());
    int32_t Remaining = Size;
    int32_t Done = 0;
    uint32_t Crc = 0xFFFFFFFFu;
    uint8_t LastPercent = 0;
    bool Abort = false;
    std::array<uint8_t, kStoredChunk> Chunk;
    try {
        int32_t Count = From.Read(Chunk.data(), std::min(kStoredChunk, Remaining));
        while (Count > 0 && Done < Size && !Abort) {
            Done += Count;
            Remaining -= Count;
            const uint8_t Percent = RoundedPercent(Done, Size);
            if (Percent != LastPercent) Archive.DoProgress(Percent, Abort);
            LastPercent = Percent;
            Crc32Update(Crc, Chunk.data(), Count);
            OutStream.WriteBuffer(Chunk.data(), Count);
            Count = From.Read(Chunk.data(), std::min(kStoredChunk, Remaining));
        }
        if (LastPercent < 100) Archive.DoProgress(100, Abort);
    } catch (const EAbUserAbort&) {
        Abort = true;
    }
    if (Abort) throw EAbUserAbort();
    return ~Crc;
}

uint32_t InflateItemData(TAbZipArchive& Archive, TAbZipItem& Item, TStream& Source, uint32_t Verifier,
                         TStream& OutStream) {
    TAbDeflateHelper Helper;
    int32_t Options = Helper.Options();
    if (dynamic_cast<TAbBitBucketStream*>(&OutStream)) Options |= dfoTestOnly;
    if (Item.CompressionMethod() == 9) Options |= dfoDeflate64;
    Helper.SetOptions(Options);
    Helper.SetSourceSize(Item.GetCompressedSize());
    Helper.SetProgressStep(
        [&Archive](int32_t Percent) { Archive.CheckCoderProgress(static_cast<uint8_t>(Percent)); });
    if (!Item.GetEncrypted()) return Inflate(Source, OutStream, &Helper);

    int Tries = 0;
    EnsurePassword(Archive, Tries);
    Helper.SetVerifierValue(Verifier);
    const int32_t DataStart = Source.Position();
    for (;;) {
        Helper.SetPasswordText(Archive.Password());
        try {
            return Inflate(Source, OutStream, &Helper);
        } catch (const EAbInflatePasswordError&) {
            if (RequestPassword(Archive)) throw EAbUserAbort();
            if (++Tries >= Archive.PasswordRetries()) throw EAbZipInvalidPassword();
            Source.SetPosition(DataStart);
        }
    }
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

uint32_t DecodeLegacyData(TAbZipArchive& Archive, TAbZipItem& Item, TStream& Source, uint32_t Verifier,
                          TStream& OutStream) {
    std::shared_ptr<TAbZDecoder> Decoder;
    if (Item.GetEncrypted()) {
        TAbLegacyPasswordRequest Request;
        if (Archive.OnNeedPassword)
            Request = [&Archive](std::string& NewPassword) { Archive.OnNeedPassword(&Archive, NewPassword); };
        Decoder = NewLegacyDecoder(Archive.Password(), Source, Verifier, Archive.PasswordRetries(), Request);
    }
    TAbUnzipHelper Helper(Source, OutStream, Decoder.get());
    Helper.SetDictionarySize(DictionarySizeOf(Item));
    Helper.SetCompressedSize(Item.GetCompressedSize());
    Helper.SetUnCompressedSize(static_cast<int32_t>(Item.GetUncompressedSize()));
    Helper.SetCompressionMethod(Item.CompressionMethod());
    Helper.SetShannonFanoTreeCount(Item.ShannonFanoTreeCount());
    Helper.SetOnProgress([&Archive](uint8_t Percent, bool& Abort) { Archive.DoProgress(Percent, Abort); });
    if (Archive.IsSpanned()) Helper.SetOnNextSpan([&Archive]() -> TStream& { return OpenNextSpan(Archive); });
    return Helper.Execute();
}

} // namespace

void ExtractItemToStream(TAbZipArchive& Archive, TAbZipItem& Item, TStream& OutStream) {
    if ((Item.VersionNeededToExtract() & 0xFF) > kHighestVersionNeeded) throw EAbZipVersion();
    SwitchToItemSpan(Archive, Item, false);

    TStream& Source = *Archive.Stream();
    Source.SetPosition(Item.RelativeOffset());
    TAbZipLocalFileHeader Local;
    Local.ReadRecord(Source);
    const uint32_t Verifier = (Local.GeneralPurposeBitFlag & AbZipFlagDataDescriptor) != 0
                                  ? static_cast<uint32_t>(Local.LastModFileTime) << 16
                                  : Item.GetCRC32();

    uint32_t Crc = 0;
    switch (Local.CompressionMethod) {
    case 0:
        Crc = CopyStoredData(Archive, Item, Source, Verifier, OutStream);
        break;
    case 8:
    case 9:
        Crc = InflateItemData(Archive, Item, Source, Verifier, OutStream);
        break;
    default:
        Crc = DecodeLegacyData(Archive, Item, Source, Verifier, OutStream);
        break;
    }

    if (Crc == Verifier || Crc == Item.GetCRC32()) return;
    if (!Archive.OnProcessItemFailure) throw EAbZipBadCRC();
    Archive.OnProcessItemFailure(&Archive, &Item, prExtract, errArchive, 23);
}
