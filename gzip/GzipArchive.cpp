// Gzip members through the Deflate engine. Loading a plain gzip file inflates
// each member without output to find where it ends; its CRC-32 and size are
// checked when it is extracted or verified. A gzipped tar is inflated and
// checked whole at load, since its items are read from the result.
#include "gzip/GzipArchive.h"

#include "archive/Errors.h"
#include "deflate/Deflate.h"
#include "deflate/DeflateHelper.h"
#include "deflate/Inflate.h"
#include "platform/DateTime.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"

#include <ctime>
#include <utility>

namespace {

struct TInflated {
    uint32_t Crc32 = 0;
    int64_t PlainCount = 0;
    int64_t CompressedCount = 0;
};

TInflated InflateData(TStream& Source, TStream& Dest, bool TestOnly) {
    TAbDeflateHelper Helper;
    if (TestOnly) Helper.SetOptions(Helper.Options() | dfoTestOnly);
    TInflated Result;
    Result.Crc32 = Inflate(Source, Dest, &Helper);
    Result.PlainCount = Helper.PlainCount();
    Result.CompressedCount = Helper.CompressedCount();
    return Result;
}

void CheckTrailer(const TInflated& Data, const TGzipTrailer& Trailer) {
    if (Data.Crc32 != Trailer.Crc32) throw EAbGzipBadCRC();
    if (static_cast<uint32_t>(Data.PlainCount) != Trailer.Size) throw EAbGzipBadFileSize();
}

// Appends Source, from its start, to Dest as one gzip member; gives where
// its Deflate data begins and its trailer.
std::pair<int64_t, TGzipTrailer> WriteCompressedMember(TStream& Source, TStream& Dest,
                                                       const TGzipHeader& Header) {
    WriteGzipHeader(Dest, Header);
    int64_t DataOffset = Dest.Position();
    TAbDeflateHelper Helper;
    Source.SetPosition(0);
    TGzipTrailer Trailer;
    Trailer.Crc32 = Deflate(Source, Dest, &Helper);
    Trailer.Size = static_cast<uint32_t>(Source.Size());
    WriteGzipTrailer(Dest, Trailer);
    return {DataOffset, Trailer};
}

void SetItemDate(TAbArchiveItem& Item, uint32_t DosDateTime) {
    Item.SetModTime(static_cast<uint16_t>(DosDateTime & 0xFFFF));
    Item.SetModDate(static_cast<uint16_t>(DosDateTime >> 16));
}

} // namespace

TAbGzipArchive::TAbGzipArchive(const std::string& FileName, uint16_t Mode)
    : TAbTarArchive(FileName, Mode), FTarImage(NewImageStream()) {}

TAbGzipItem& TAbGzipArchive::GzipItem(int32_t Index) {
    return static_cast<TAbGzipItem&>(*ItemList().Get(Index));
}

void TAbGzipArchive::LoadArchive() {
    if (!FIsGzippedTar) return LoadMembers();
    TStream& File = *Stream();
    File.SetPosition(0);
    while (File.Position() < File.Size() && (File.Position() == 0 || IsGzipMember(File))) {
        ReadGzipHeader(File);
        TInflated Data = InflateData(File, *FTarImage, false);
        CheckTrailer(Data, ReadGzipTrailer(File));
    }
    LoadTarItems();
}

void TAbGzipArchive::LoadMembers() {
    TStream& File = *Stream();
    File.SetPosition(0);
    std::string DefaultName = ExtractFileName(ChangeFileExt(ArchiveName(), ""));
    while (File.Position() < File.Size() && (File.Position() == 0 || IsGzipMember(File))) {
        auto Item = std::make_unique<TAbGzipItem>();
        Item->MemberOffset = File.Position();
        TGzipHeader Header = ReadGzipHeader(File);
        Item->DataOffset = File.Position();
        TMemoryStream Discard;
        TInflated Data = InflateData(File, Discard, true);
        TGzipTrailer Trailer = ReadGzipTrailer(File);
        Item->MemberEnd = File.Position();
        Item->SetStoredName(Header.FileName.empty() ? DefaultName : Header.FileName);
        Item->SetCompressedSize(Data.CompressedCount);
        // The trailer keeps the size modulo 2^32; the data gives it whole when they agree.
        const bool Agree = static_cast<uint32_t>(Data.PlainCount) == Trailer.Size;
        Item->SetUncompressedSize(Agree ? Data.PlainCount : int64_t{Trailer.Size});
        Item->SetCRC32(Trailer.Crc32);
        Item->SetExternalAttributes(32);
        SetItemDate(*Item, Header.MTime ? UnixToDosDateTime(Header.MTime)
                                        : FileGetDate(static_cast<TFileStream&>(File)));
        Item->SetAction(iaNone);
        ItemList().Add(std::move(Item));
    }
    SetIsDirty(false);
}

void TAbGzipArchive::InflateMember(const TAbGzipItem& Item, TStream& Out) {
    TStream& File = *Stream();
    File.SetPosition(Item.DataOffset);
    TInflated Data = InflateData(File, Out, false);
    CheckTrailer(Data, ReadGzipTrailer(File));
}

void TAbGzipArchive::ExtractItemAtToStream(int32_t Index, TStream& OutStream) {
    if (FIsGzippedTar) return TAbTarArchive::ExtractItemAtToStream(Index, OutStream);
    InflateMember(GzipItem(Index), OutStream);
}

void TAbGzipArchive::ExtractItemAt(int32_t Index, const std::string& NewName) {
    if (FIsGzippedTar) return TAbTarArchive::ExtractItemAt(Index, NewName);
    TAbGzipItem& Item = GzipItem(Index);
    ExtractToFile(Item, NewName, [&](TStream& Out) { InflateMember(Item, Out); });
}

void TAbGzipArchive::VerifyItemAt(int32_t Index) {
    if (FIsGzippedTar) return TAbTarArchive::VerifyItemAt(Index);
    TStream& File = *Stream();
    File.SetPosition(GzipItem(Index).DataOffset);
    TMemoryStream Discard;
    CheckTrailer(InflateData(File, Discard, true), ReadGzipTrailer(File));
}

std::unique_ptr<TAbArchiveItem> TAbGzipArchive::NewItem(const std::string& FileName) {
    if (FIsGzippedTar) return TAbTarArchive::NewItem(FileName);
    auto Item = std::make_unique<TAbGzipItem>();
    Item->SetDiskName(ExpandFileName(FileName));
    std::string Stored = MakeStoredName(FileName);
    Item->SetStoredName(Stored.substr(Stored.find_last_of('/') + 1));
    return Item;
}

void TAbGzipArchive::StoreTarImage(std::unique_ptr<TStream> Image) {
    auto Compressed = NewImageStream();
    TGzipHeader Header;
    Header.MTime = static_cast<uint32_t>(std::time(nullptr));
    WriteCompressedMember(*Image, *Compressed, Header);
    ReplaceContent(*Compressed);
    FTarImage = std::move(Image);
}

void TAbGzipArchive::WriteMember(TAbGzipItem& Item, TStream& Image, TAbGzipItem& Placed) {
    TFileStream Source(Item.DiskName(), fmOpenRead | fmShareDenyWrite);
    uint32_t DosDateTime = FileGetDate(Source);
    TGzipHeader Header;
    Header.MTime = static_cast<uint32_t>(DosDateTimeToUnix(DosDateTime));
    Header.FileName = Item.StoredName();
    Placed.MemberOffset = Image.Position();
    auto [DataOffset, Trailer] = WriteCompressedMember(Source, Image, Header);
    Placed.DataOffset = DataOffset;
    Placed.MemberEnd = Image.Position();
    Item.SetCRC32(Trailer.Crc32);
    Item.SetUncompressedSize(Source.Size());
    Item.SetCompressedSize(Placed.MemberEnd - 8 - DataOffset);
    Item.SetExternalAttributes(32);
    SetItemDate(Item, DosDateTime);
}

void TAbGzipArchive::SaveArchive() {
    if (FIsGzippedTar) return TAbTarArchive::SaveArchive();
    auto Image = NewImageStream();
    int32_t Count = ItemList().Count();
    std::vector<TAbGzipItem> Placed(Count);
    for (int32_t I = 0; I < Count; ++I) {
        TAbGzipItem& Item = GzipItem(I);
        TStream& File = *Stream();
        switch (Item.Action()) {
        case iaNone:
            Placed[I].MemberOffset = Image->Position();
            Placed[I].DataOffset = Placed[I].MemberOffset + (Item.DataOffset - Item.MemberOffset);
            File.SetPosition(Item.MemberOffset);
            CopyBytes(File, *Image, Item.MemberEnd - Item.MemberOffset);
            Placed[I].MemberEnd = Image->Position();
            break;
        case iaMove: {
            File.SetPosition(Item.MemberOffset);
            TGzipHeader Header = ReadGzipHeader(File);
            Header.FileName = Item.StoredName();
            Placed[I].MemberOffset = Image->Position();
            WriteGzipHeader(*Image, Header);
            Placed[I].DataOffset = Image->Position();
            File.SetPosition(Item.DataOffset);
            CopyBytes(File, *Image, Item.MemberEnd - Item.DataOffset);
            Placed[I].MemberEnd = Image->Position();
            break;
        }
        case iaAdd:
        case iaFreshen:
        case iaReplace:
            WriteItemOrDrop(Item, *Image, [&] { WriteMember(Item, *Image, Placed[I]); });
            break;
        default:
            break;
        }
        bool Abort = false;
        DoArchiveProgress(static_cast<uint8_t>((I + 1) * 100 / Count), Abort);
        if (Abort) throw EAbUserAbort();
    }
    ReplaceContent(*Image);
    for (int32_t I = Count - 1; I >= 0; --I) {
        TAbGzipItem& Item = GzipItem(I);
        if (Item.Action() == iaDelete) {
            ItemList().Delete(I);
        } else if (Item.Action() != iaVoid) {
            Item.MemberOffset = Placed[I].MemberOffset;
            Item.DataOffset = Placed[I].DataOffset;
            Item.MemberEnd = Placed[I].MemberEnd;
            Item.SetAction(iaNone);
        }
    }
}

TAbArchiveType ProbeGzip(TStream& Source, bool ZeroBlockIsTar) {
    int64_t Start = Source.Position();
    TAbArchiveType Kind = akUnknown;
    Source.SetPosition(0);
    if (IsGzipMember(Source)) {
        Kind = akGzip;
        try {
            ReadGzipHeader(Source);
            TMemoryStream Head;
            TAbDeflateHelper Helper;
            Helper.SetPartLimit(TarBlockSize);
            Inflate(Source, Head, &Helper);
            if (Head.Size() >= TarBlockSize && IsTarBlock(Head.Memory()) &&
                (ZeroBlockIsTar || Head.Memory()[0] != 0))
                Kind = akGzippedTar;
        } catch (const std::exception&) {
            // Damaged data: still a gzip file, its load will say what is wrong.
        }
    }
    Source.SetPosition(Start);
    return Kind;
}
