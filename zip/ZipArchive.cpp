// Construction, new items and their stored names, the coding hooks, the
// archive comment and the load through the central directory.
// The load trusts the central directory: it does not visit local headers.
// Zip64 end records replace the classic one's values where they fit (see
// zip/Zip64Records.h); the directory then ends at the Zip64 record.
// A spanned set is read from its last span (the file the archive is named
// after); when the directory begins on an earlier span, that span is opened
// first.
#include "zip/ZipArchive.h"

#include "archive/DriveServices.h"
#include "archive/Errors.h"
#include "archive/PathText.h"
#include "archive/PercentOf.h"
#include "archive/SpanStream.h"
#include "platform/CodePages.h"
#include "platform/FileSystem.h"
#include "zip/Zip64Records.h"
#include "zip/ZipProbe.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Writers that stream their input put a zip64 end record and its locator
// between the directory and the end record; they end the directory.
bool AtZip64EndRecord(TStream& Stream) {
    std::array<uint8_t, 4> Head{};
    const int32_t Got = Stream.Read(Head.data(), 4);
    Stream.Seek(-Got, soFromCurrent);
    return Head[0] == 'P' && Head[1] == 'K' && Head[2] == 6 && (Head[3] == 6 || Head[3] == 7);
}

bool SignatureAt(TStream& Stream, int64_t Offset, uint8_t Third, uint8_t Fourth) {
    if (Offset < 0 || Offset + 4 > Stream.Size()) return false;
    std::array<uint8_t, 4> Head{};
    Stream.Seek(Offset, soFromBeginning);
    return Stream.Read(Head.data(), 4) == 4 && Head[0] == 'P' && Head[1] == 'K' && Head[2] == Third &&
           Head[3] == Fourth;
}

// Whether an end record signature lies in the bytes after this one: the
// record found may then belong to an archive held inside a larger one.
bool EndRecordFollows(TStream& Stream, const TAbZipDirectoryFileFooter& EndRecord, int64_t Tail) {
    const int64_t After = Tail + 22 + EndRecord.ZipfileCommentLength();
    const int64_t Count = Stream.Size() - After;
    if (Count < 4) return false;
    std::string Bytes(static_cast<size_t>(std::min<int64_t>(Count, 1 << 16)), '\0');
    Stream.Seek(After, soFromBeginning);
    Bytes.resize(
        static_cast<size_t>(std::max(Stream.Read(Bytes.data(), static_cast<int32_t>(Bytes.size())), 0)));
    return Bytes.find("PK\x05\x06") != std::string::npos;
}

// Bytes put in front of an archive whose offsets were left as they were (a
// stub or a header glued on by another program): the directory then ends
// right at the end record (or the Zip64 end record, at DirectoryEnd) but
// begins later than the end record says, and every offset is short by the
// same amount. 0 when the offsets hold, when a directory record stands where
// the end record says (read from there, as ever), and when an unused zip64
// locator or a later end record explains the gap.
int64_t LeadingBytesOf(TStream& Stream, const TAbZipDirectoryFileFooter& EndRecord, int64_t Tail,
                       int64_t DirectoryEnd) {
    const auto Stated = static_cast<int64_t>(EndRecord.DirectoryOffset);
    const int64_t Actual = DirectoryEnd - static_cast<int64_t>(EndRecord.DirectorySize);
    if (EndRecord.DirectorySize == 0 || Actual <= Stated || SignatureAt(Stream, Stated, 1, 2) ||
        (DirectoryEnd == Tail && SignatureAt(Stream, Tail - 20, 6, 7)) ||
        !SignatureAt(Stream, Actual, 1, 2) || EndRecordFollows(Stream, EndRecord, Tail))
        return 0;
    return Actual - Stated;
}

uint32_t LongAt(TStream& Stream, int64_t Offset) {
    std::array<uint8_t, 4> Bytes{};
    if (Offset < 0 || Offset + 4 > Stream.Size()) return 0;
    Stream.Seek(Offset, soFromBeginning);
    if (Stream.Read(Bytes.data(), 4) != 4) return 0;
    return uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8 | uint32_t{Bytes[2]} << 16 | uint32_t{Bytes[3]} << 24;
}

// An end record that names a later disk over a file holding all of the
// archive (every entry, the whole directory right before the end record and
// the first item's local header where the directory says) and with no first
// span beside it: writers that number disks wrongly make these, and the file
// reads as it is. The last file of a true split set fails these checks.
bool HoldsWholeArchive(TStream& Stream, const TAbZipDirectoryFileFooter& EndRecord, int64_t DirectoryEnd) {
    const auto Directory = static_cast<int64_t>(EndRecord.DirectoryOffset);
    if (EndRecord.EntriesOnDisk != EndRecord.TotalEntries || EndRecord.TotalEntries == 0 ||
        EndRecord.DirectoryOffset + EndRecord.DirectorySize != static_cast<uint64_t>(DirectoryEnd) ||
        !SignatureAt(Stream, Directory, 1, 2))
        return false;
    return SignatureAt(Stream, LongAt(Stream, Directory + 42), 3, 4);
}

} // namespace

TAbZipArchive::TAbZipArchive(const std::string& FileName, uint16_t Mode) : TAbArchive(FileName, Mode) {
    FCompressionMethodToUse = smBestMethod;
    SetStoreOptions(StoreOptions() | soStripDrive);
    FDeflationOption = doNormal;
    FPasswordRetries = 3;
    SetTempDirectory("");
    SetSpanningThreshold(0);
    FCurrentSpan = 65535;
}

TAbZipArchive::TAbZipArchive(TStream* Stream, const std::string& ArchiveName)
    : TAbArchive(Stream, ArchiveName) {
    FPasswordRetries = 3;
}

std::unique_ptr<TAbArchiveItem> TAbZipArchive::NewItem(const std::string& FileSpec) {
    auto Item = std::make_unique<TAbZipItem>();
    Item->SetCompressionMethod(8);
    Item->SetGeneralPurposeBitFlag(0);
    Item->SetCompressedSize(0);
    Item->SetCRC32(0);
    const std::string FullPath = ExpandFileName(FileSpec);
    const bool HasHighBytes =
        std::any_of(FullPath.begin(), FullPath.end(), [](char C) { return static_cast<uint8_t>(C) >= 0x80; });
    if (AreFileApisAnsi() && HasHighBytes) Item->SetVersionMadeBy((Item->VersionMadeBy() & 0xFF) | 0x0B00);
    Item->SetDiskName(FullPath);
    Item->SetStoredName(MakeStoredName(FileSpec));
    Item->SetRelativeOffset(0);
    return Item;
}

std::string TAbZipArchive::MakeStoredName(const std::string& FileSpec) {
    // A zip name never holds a drive, and the option stays set for later names.
    SetStoreOptions(StoreOptions() | soStripDrive);
    std::string Name = StoredNameOf(FileSpec, true);
    std::replace(Name.begin(), Name.end(), '\\', '/');
    return Name;
}

TAbZipItem& TAbZipArchive::ZipItemAt(int32_t Index) {
    return static_cast<TAbZipItem&>(*ItemList().Get(Index));
}

void TAbZipArchive::ExtractItemAt(int32_t Index, const std::string& NewName) {
    if (!ExtractHook) throw EAbZipNoExtraction();
    ExtractHook(*this, ZipItemAt(Index), NewName);
}

void TAbZipArchive::ExtractItemAtToStream(int32_t Index, TStream& OutStream) {
    if (!ExtractToStreamHook) throw EAbZipNoExtraction();
    ExtractToStreamHook(*this, ZipItemAt(Index), OutStream);
}

void TAbZipArchive::VerifyItemAt(int32_t Index) {
    if (!TestHook) throw EAbZipNoExtraction();
    TestHook(*this, ZipItemAt(Index));
}

void TAbZipArchive::SetArchiveComment(const std::string& Value) {
    FEndRecord.ZipfileComment = Value;
    SetIsDirty(true);
}

void TAbZipArchive::LoadArchive() {
    FAutoSpanNames = false;
    FLeadingBytes = 0;
    FKeptPrefix = 0;
    TStream* Archive = Stream();
    if (Archive->Size() == 0) return;

    std::array<uint8_t, 4> Head{};
    Archive->Seek(0, soFromBeginning);
    Archive->Read(Head.data(), 4);
    FHasStub = Head[0] == 'M' && Head[1] == 'Z';
    if (dynamic_cast<TAbSpanStream*>(Archive)) FOnRemovableDrive = IsRemovableDrive(ArchiveName());
    const uint32_t Signature =
        uint32_t{Head[0]} | uint32_t{Head[1]} << 8 | uint32_t{Head[2]} << 16 | uint32_t{Head[3]} << 24;

    int64_t Tail;
    if (Signature == AbZipSpannedSetSignature || Signature == AbZipPossiblySpannedSignature) {
        Tail = FOnRemovableDrive ? -1 : FindEndRecord(*Archive);
    } else {
        Tail = FindEndRecord(*Archive);
        if (Tail < 0) throw EAbZipInvalid();
    }
    if (Tail < 0) {
        while (Tail < 0) {
            bool Abort = false;
            OpenSpan(-1, Archive, Abort);
            Tail = FindEndRecord(*Archive);
        }
        SetIsSpanned(true);
    }
    Archive->Seek(Tail, soFromBeginning);
    FEndRecord.ReadRecord(*Archive);
    const int64_t DirectoryEnd = ApplyZip64EndRecord(*Archive, FEndRecord, Tail);
    FCurrentSpan = FEndRecord.DiskNumber;
    const bool OneFile = !IsSpanned() && !FOnRemovableDrive && Signature != AbZipSpannedSetSignature &&
                         Signature != AbZipPossiblySpannedSignature &&
                         HoldsWholeArchive(*Archive, FEndRecord, DirectoryEnd) &&
                         !FileExists(NextVolumeName(ArchiveName(), 0));
    if (FCurrentSpan > 0 && !OneFile) SetIsSpanned(true);
    if (IsSpanned() && !FOnRemovableDrive) FAutoSpanNames = true;
    ReadCentralDirectory(Tail, DirectoryEnd);
    SetIsDirty(false);
}

void TAbZipArchive::ReadCentralDirectory(int64_t Tail, int64_t DirectoryEnd) {
    TStream* Archive = Stream();
    if (IsSpanned() && FEndRecord.StartDiskNumber < FCurrentSpan) {
        bool Abort = false;
        FCurrentSpan = FEndRecord.StartDiskNumber;
        OpenSpan(FCurrentSpan, Archive, Abort);
    }
    // A directory said to begin past the end of its file is damage, not an empty archive.
    if (FEndRecord.DirectoryOffset > static_cast<uint64_t>(Archive->Size()) ||
        (!IsSpanned() && FEndRecord.DirectoryOffset > static_cast<uint64_t>(DirectoryEnd)))
        throw EAbZipInvalid();
    FLeadingBytes = IsSpanned() ? 0 : LeadingBytesOf(*Archive, FEndRecord, Tail, DirectoryEnd);
    FKeptPrefix = FLeadingBytes;
    Archive->Seek(static_cast<int64_t>(FEndRecord.DirectoryOffset) + FLeadingBytes, soFromBeginning);

    int64_t Count = 0;
    int64_t LowestOffset = std::numeric_limits<int64_t>::max();
    while (Archive->Position() < DirectoryEnd || FCurrentSpan != FEndRecord.DiskNumber) {
        if (IsSpanned() && Archive->Position() >= Archive->Size()) {
            if (FCurrentSpan >= FEndRecord.DiskNumber) throw EAbZipInvalid();
            bool Abort = false;
            ++FCurrentSpan;
            OpenSpan(FCurrentSpan, Archive, Abort);
        }
        if (AtZip64EndRecord(*Archive)) break;
        auto Item = std::make_unique<TAbZipItem>();
        Item->ReadCentralRecord(*Archive);
        if (FLeadingBytes > 0) Item->SetRelativeOffset(Item->RelativeOffset() + FLeadingBytes);
        if (FHasStub) LowestOffset = std::min<int64_t>(LowestOffset, Item->RelativeOffset());
        Item->SetAction(iaNone);
        ItemList().Add(std::move(Item));
        ++Count;
        // An end record that counts fewer entries than the directory holds
        // reports the load as complete.
        const auto Total = static_cast<int64_t>(FEndRecord.TotalEntries);
        const uint8_t Percent = Count >= Total ? 100 : PercentOf(Count, Total);
        bool Abort = false;
        DoArchiveProgress(Percent, Abort);
        if (Abort) {
            SetStatus(asInvalid);
            throw EAbUserAbort();
        }
    }
    bool Ignored = false;
    DoArchiveProgress(100, Ignored);
    if (FHasStub) {
        // Without items the stub is everything before the (empty) directory.
        const int64_t Stub = std::min(LowestOffset, static_cast<int64_t>(FEndRecord.DirectoryOffset));
        FStubSize = std::clamp<int64_t>(Stub, 0, Archive->Size());
    }
}
