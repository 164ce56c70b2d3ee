// Saving: the whole archive is written as a new image (items copied from the
// old file or compressed through the hooks, then the central directory and
// the end record), and the image then takes the place of the archive's data.
// An archive file is replaced by writing the image to a new file in the same
// folder and renaming it over the old one, so that a failure or a killed
// process leaves the old archive whole. A new archive has no file until its
// first save, which takes the name only while it is free: a file that
// appeared there meanwhile is never written over. Item records and actions are
// restored when the save fails, so they keep describing the old file.
// Before replacing, the save locks the archive file it loaded and checks that
// no other process has replaced it since; a link is followed, so the file it
// leads to is replaced and keeps its permission bits. Where the host replaces
// no file held open (Windows), the archive lets go of its file and its lock
// just for the replace, opens the old file again when the replace fails, and
// else opens the new one as it held the old.
// A span set is planned while the image is written, so that no record
// straddles two spans; its image files are written as new files and take
// their names, the archive's own name last, only once all are complete.
// Removable disks are the exception: they are written through a span stream.
// An item whose data cannot be compressed is reported and left out, unless it
// is an item of the archive being freshened or replaced: that one keeps its
// stored data. A failure handler that raises makes the whole save fail.
#include "archive/DriveServices.h"
#include "archive/Errors.h"
#include "archive/FileServices.h"
#include "archive/NewArchiveFile.h"
#include "archive/PathText.h"
#include "archive/PercentOf.h"
#include "archive/SpanStream.h"
#include "archive/VirtualMemoryStream.h"
#include "deflate/DeflateExceptions.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "zip/Zip64Records.h"
#include "zip/ZipArchive.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int64_t NoSpanLimit = std::numeric_limits<int64_t>::max();

// Puts every item's record and action, and the end record, back as they
// were unless the save completed.
class TSaveRollback {
public:
    TSaveRollback(TAbArchiveList& Items, TAbZipDirectoryFileFooter& EndRecord)
        : FEndRecordTarget(EndRecord), FEndRecord(EndRecord) {
        for (int32_t I = 0; I < Items.Count(); ++I) {
            auto& Item = static_cast<TAbZipItem&>(*Items.Get(I));
            FItems.push_back({&Item, Item.ItemInfo(), Item.Action()});
        }
    }
    ~TSaveRollback() {
        if (FCommitted) return;
        for (const TState& State : FItems) {
            State.Item->SetItemInfo(State.Record);
            State.Item->SetAction(State.Action);
        }
        FEndRecordTarget = FEndRecord;
    }
    TSaveRollback(const TSaveRollback&) = delete;
    TSaveRollback& operator=(const TSaveRollback&) = delete;
    void Commit() { FCommitted = true; }

private:
    struct TState {
        TAbZipItem* Item;
        TAbZipDirectoryFileHeader Record;
        TAbItemAction Action;
    };
    std::vector<TState> FItems;
    TAbZipDirectoryFileFooter& FEndRecordTarget;
    TAbZipDirectoryFileFooter FEndRecord;
    bool FCommitted = false;
};

// A stored name that is not plain ASCII is UTF-8 when it is valid as such
// (the ANSI code page here is UTF-8); bit 11 then says so to other readers.
bool IsUtf8BeyondAscii(const std::string& Name) {
    bool Beyond = false;
    for (size_t I = 0; I < Name.size();) {
        const auto Lead = static_cast<uint8_t>(Name[I]);
        const size_t Length = Lead < 0x80         ? 1
                              : (Lead >> 5) == 6  ? 2
                              : (Lead >> 4) == 14 ? 3
                              : (Lead >> 3) == 30 ? 4
                                                  : 0;
        if (Length == 0 || I + Length > Name.size()) return false;
        for (size_t K = 1; K < Length; ++K)
            if ((static_cast<uint8_t>(Name[I + K]) & 0xC0) != 0x80) return false;
        Beyond = Beyond || Length > 1;
        I += Length;
    }
    return Beyond;
}

// What WriteCentralRecord writes, its Zip64 field included.
int32_t CentralRecordSize(const TAbZipItem& Item) {
    TMemoryStream Record;
    Item.WriteCentralRecord(Record);
    return static_cast<int32_t>(Record.Size());
}

// An archive made with fmCreate and not yet saved: its span stream has no file.
bool HasNoFileYet(TStream* Stream) {
    const auto* Span = dynamic_cast<const TAbSpanStream*>(Stream);
    return Span && Span->SpanMode() == spanWriting && !Span->File();
}

int32_t LocalHeaderSize(const TAbZipItem& Item) {
    TMemoryStream Header;
    Item.WriteLocalHeader(Header);
    return static_cast<int32_t>(Header.Size());
}

} // namespace

// Where each span of the image begins. Item data may run over the end of a
// span; a record never does: a record that does not fit in what is left of a
// span starts the next one, which is then shorter than the span size allows.
struct TAbZipArchive::TSavePlan {
    bool WriteSpans = false;
    int64_t SpanSize = NoSpanLimit;
    std::vector<int64_t> SpanStarts{0};
    int32_t CurrentSpan = 0;
    int64_t OffsetInSpan = 0;

    // The span and offset of Position; data that ran past the end of a span
    // continues in the next ones.
    void Locate(int64_t Position) {
        while (Position - SpanStarts.back() > SpanSize) SpanStarts.push_back(SpanStarts.back() + SpanSize);
        CurrentSpan = static_cast<int32_t>(SpanStarts.size()) - 1;
        OffsetInSpan = Position - SpanStarts.back();
    }
    // Locates a record of Size bytes about to be written at Position.
    void Reserve(int64_t Position, int64_t Size) {
        Locate(Position);
        if (OffsetInSpan > 0 && OffsetInSpan + Size > SpanSize && Size <= SpanSize) {
            SpanStarts.push_back(Position);
            Locate(Position);
        }
    }
    // Forgets the spans that began at or after Position (the image was cut back there).
    void CutBack(int64_t Position) {
        while (SpanStarts.size() > 1 && SpanStarts.back() >= Position) SpanStarts.pop_back();
        Locate(Position);
    }
    int32_t SpanCount() const { return static_cast<int32_t>(SpanStarts.size()); }
};

void TAbZipArchive::SaveArchive() {
    if (IsSpanned()) {
        for (int32_t I = 0; I < ItemList().Count(); ++I)
            if (ItemList().Get(I)->Action() != iaVoid) ItemList().Get(I)->SetAction(iaNone);
        SetIsDirty(false);
        throw EAbZipSpanOverwrite();
    }
    if (auto* Span = dynamic_cast<TAbSpanStream*>(Stream());
        Span && Span->File() && Span->SpanMode() == spanWriting) {
        // A file opened for writing is locked as it is: reopened by name, it
        // could be another process's archive by now, whose items this save
        // does not know.
        if (const int32_t Code = LockForUpdate(*Span->File()); Code != 0) RaiseOSError(Code);
    }

    TSavePlan Plan;
    FOnRemovableDrive = IsRemovableDrive(ArchiveName());
    if (FOnRemovableDrive) {
        Plan.WriteSpans = HasNoFileYet(Stream()) || Stream()->Size() == 0;
        Plan.SpanSize = DriveFreeSpace(ArchiveName());
    } else {
        Plan.WriteSpans = GetSpanningThreshold() > 0;
        Plan.SpanSize = GetSpanningThreshold();
    }
    if (!Plan.WriteSpans || Plan.SpanSize <= 0) Plan.SpanSize = NoSpanLimit;

    TSaveRollback Rollback(ItemList(), FEndRecord);
    TAbVirtualMemoryStream Image;
    Image.SetSwapFolder(ExtractFilePath(TempFileName(TempDirectory(), false)));
    WriteImage(Image, Plan);
    const bool SpanSetWritten = Plan.WriteSpans && Plan.SpanCount() > 1;
    if (SpanSetWritten && !FHasStub) {
        const uint8_t Marker[4] = {0x50, 0x4B, 0x07, 0x08};
        Image.Seek(0, soFromBeginning);
        Image.WriteBuffer(Marker, 4);
    }
    PutImageInPlace(Image, Plan, SpanSetWritten);
    Rollback.Commit();
    SetIsSpanned(SpanSetWritten);
    FLeadingBytes = 0;
    if (Plan.WriteSpans) FKeptPrefix = 0;

    for (int32_t I = ItemList().Count() - 1; I >= 0; --I) {
        TAbArchiveItem* Item = ItemList().Get(I);
        if (Item->Action() == iaDelete)
            ItemList().Delete(I);
        else if (Item->Action() != iaVoid)
            Item->SetAction(iaNone);
    }
    bool Ignored = false;
    DoArchiveSaveProgress(100, Ignored);
    DoArchiveProgress(100, Ignored);
}

void TAbZipArchive::WriteImage(TAbVirtualMemoryStream& Image, TSavePlan& Plan) {
    const int32_t Count = ItemList().Count();
    if (FHasStub && FStubSize > 0) {
        Stream()->Seek(0, soFromBeginning);
        Image.CopyFrom(*Stream(), FStubSize);
    } else if (!FHasStub && Plan.WriteSpans) {
        const uint8_t Marker[4] = {0x50, 0x4B, 0x30, 0x30};
        Image.WriteBuffer(Marker, 4);
    } else if (FKeptPrefix > 0) {
        Stream()->Seek(0, soFromBeginning);
        Image.CopyFrom(*Stream(), FKeptPrefix);
    }

    std::vector<TAbZipItem*> Written;
    int64_t DirectorySize = 0;
    Stream()->Seek(0, soFromBeginning);
    for (int32_t I = 0; I < Count; ++I) {
        TAbZipItem& Item = ZipItemAt(I);
        SetCurrentItem(&Item);
        bool Done = false;
        switch (Item.Action()) {
        case iaNone:
        case iaMove:
            CopyItem(Item, Image, Plan);
            Done = true;
            break;
        case iaAdd:
        case iaFreshen:
        case iaReplace:
        case iaStreamAdd:
            Done = CompressItem(Item, Image, Plan);
            break;
        default:
            break;
        }
        if (Done) {
            Written.push_back(&Item);
            DirectorySize += CentralRecordSize(Item);
            if (Item.GeneralPurposeBitFlag() & AbZipFlagDataDescriptor) {
                Plan.Reserve(Image.Position(), Item.DataDescriptorSize());
                Item.WriteDataDescriptor(Image);
            }
        }
        bool Abort = false;
        DoArchiveProgress(PercentOf(9 * (I + 1), 10 * Count), Abort);
        if (Abort) throw EAbUserAbort();
    }

    // The directory starts a span of its own when it fits in one whole but
    // not in what is left of the current one; else its records fill spans in turn.
    // The end records are planned with their Zip64 part when the archive may need it.
    FEndRecord.TotalEntries = Written.size();
    FEndRecord.EntriesOnDisk = Written.size();
    FEndRecord.DirectorySize = static_cast<uint64_t>(DirectorySize);
    FEndRecord.DirectoryOffset = static_cast<uint64_t>(Image.Position());
    const int32_t EndSize = AbZipEndCentralDirectorySize + FEndRecord.ZipfileCommentLength() +
                            (FEndRecord.NeedsZip64() ? AbZip64EndRecordsSize : 0);
    if (DirectorySize + EndSize <= Plan.SpanSize) Plan.Reserve(Image.Position(), DirectorySize + EndSize);
    Plan.Locate(Image.Position());
    FEndRecord.StartDiskNumber = static_cast<uint16_t>(Plan.CurrentSpan);
    FEndRecord.DirectoryOffset = static_cast<uint64_t>(Plan.OffsetInSpan);
    std::vector<int32_t> SpanOfRecord;
    for (TAbZipItem* Item : Written) {
        Plan.Reserve(Image.Position(), CentralRecordSize(*Item));
        if (SpanOfRecord.empty()) {
            FEndRecord.StartDiskNumber = static_cast<uint16_t>(Plan.CurrentSpan);
            FEndRecord.DirectoryOffset = static_cast<uint64_t>(Plan.OffsetInSpan);
        }
        SpanOfRecord.push_back(Plan.CurrentSpan);
        Item->WriteCentralRecord(Image);
    }
    Plan.Reserve(Image.Position(), EndSize);
    FEndRecord.DiskNumber = static_cast<uint16_t>(Plan.CurrentSpan);
    FEndRecord.EntriesOnDisk =
        static_cast<uint64_t>(std::count(SpanOfRecord.begin(), SpanOfRecord.end(), Plan.CurrentSpan));
    if (FEndRecord.NeedsZip64())
        WriteZip64EndRecords(Image, FEndRecord, static_cast<uint64_t>(Plan.OffsetInSpan));
    FEndRecord.WriteRecord(Image);
    Plan.Locate(Image.Position());
}

void TAbZipArchive::CopyItem(TAbZipItem& Item, TStream& Image, TSavePlan& Plan) {
    if (Item.GetCompressedSize() < 0) throw EAbZipInvalid();
    Stream()->Seek(Item.RelativeOffset(), soFromBeginning);
    Plan.Reserve(Image.Position(), LocalHeaderSize(Item));
    Item.SetDiskNumberStart(static_cast<uint16_t>(Plan.CurrentSpan));
    Item.SetRelativeOffset(Plan.OffsetInSpan);
    Item.RaiseVersionForZip64();
    TAbZipLocalFileHeader Local;
    Local.ReadRecord(*Stream());
    Item.WriteLocalHeader(Image);
    if (Item.GetCompressedSize() > 0) Image.CopyFrom(*Stream(), Item.GetCompressedSize());
    Plan.Locate(Image.Position());
}

bool TAbZipArchive::CompressItem(TAbZipItem& Item, TAbVirtualMemoryStream& Image, TSavePlan& Plan) {
    const int64_t Start = Image.Position();
    // Freshened and replaced items come from the archive file: when their new
    // data cannot be had, their stored data stays, as it was, instead of being lost.
    const bool HasStoredData = Item.Action() == iaFreshen || Item.Action() == iaReplace;
    const TAbZipDirectoryFileHeader Stored = Item.ItemInfo();
    try {
        TAbVirtualMemoryStream Data;
        Data.SetSwapFolder(Image.SwapFolder());
        if (Item.Action() == iaStreamAdd) {
            if (!InsertFromStreamHook) throw EAbZipNoInsertion();
            InsertFromStreamHook(*this, Item, Data, InStream());
        } else {
            if (!InsertHook) throw EAbZipNoInsertion();
            InsertHook(*this, Item, Data);
        }
        if (AreFileApisAnsi() && IsUtf8BeyondAscii(Item.ItemInfo().FileName))
            Item.SetGeneralPurposeBitFlag(Item.GeneralPurposeBitFlag() | AbZipFlagUtf8Name);
        Plan.Reserve(Start, LocalHeaderSize(Item));
        Item.SetDiskNumberStart(static_cast<uint16_t>(Plan.CurrentSpan));
        Item.SetRelativeOffset(Plan.OffsetInSpan);
        Item.RaiseVersionForZip64();
        Item.WriteLocalHeader(Image);
        if (Data.Size() > 0) Image.CopyFrom(Data, 0);
        Plan.Locate(Image.Position());
        return true;
    } catch (const EAbUserAbort&) {
        throw;
    } catch (const EAbAbortProgress&) {
        throw;
    } catch (const std::exception&) {
        // Nothing of the new data stays in the image.
        Image.SetSize(Start);
        Image.Seek(Start, soFromBeginning);
        Plan.CutBack(Start);
        if (!HasStoredData) {
            Item.SetAction(iaDelete);
            DoProcessItemFailure(&Item, prAdd, errFileOpen, 0, std::current_exception());
            return false;
        }
        Item.SetItemInfo(Stored);
        DoProcessItemFailure(&Item, prAdd, errFileOpen, 0, std::current_exception());
        CopyItem(Item, Image, Plan);
        return true;
    }
}

void TAbZipArchive::PutImageInPlace(TStream& Image, TSavePlan& Plan, bool SpanSetWritten) {
    try {
        Image.Seek(0, soFromBeginning);
        if (!OwnsStream()) {
            // The caller's stream: its contents become the image.
            Stream()->SetSize(0);
            Stream()->Seek(0, soFromBeginning);
            Stream()->CopyFrom(Image, 0);
        } else if (SpanSetWritten && FOnRemovableDrive) {
            WriteDiskSet(Image);
        } else {
            ReplaceArchiveFiles(Image, Plan, SpanSetWritten);
        }
    } catch (const EAbUserAbort&) {
        throw;
    } catch (const std::exception& E) {
        throw EAbBadStream(E);
    }
}

void TAbZipArchive::LockArchiveFile(std::unique_ptr<TFileStream>& Guard) {
    if (HasNoFileYet(Stream())) return;
    TFileStream* File = dynamic_cast<TFileStream*>(Stream());
    if (auto* Span = dynamic_cast<TAbSpanStream*>(Stream())) File = Span->File();
    if (!File) {
        if (!FileExists(ArchiveName())) return;
        Guard = std::make_unique<TFileStream>(ArchiveName(), fmOpenRead | fmShareDenyWrite);
        File = Guard.get();
    }
    // Another process may have saved this archive since it was loaded; its
    // items would be lost by writing over it.
    if (const int32_t Code = LockForUpdate(*File); Code != 0) RaiseOSError(Code);
}

void TAbZipArchive::ReplaceArchiveFiles(TStream& Image, const TSavePlan& Plan, bool SpanSetWritten) {
    const bool Creating = HasNoFileYet(Stream());
    std::unique_ptr<TFileStream> Guard;
    LockArchiveFile(Guard);
    // A link stays a link: the file it leads to is the one replaced.
    const std::string Target = ResolveLinks(ArchiveName());
    const int32_t Spans = SpanSetWritten ? Plan.SpanCount() : 1;
    std::vector<std::string> ImageNames;
    for (int32_t K = 0; K + 1 < Spans; ++K) {
        ImageNames.push_back(NextVolumeName(ArchiveName(), static_cast<uint16_t>(K)));
        // An image name already taken is refused before anything is written.
        if (FileExists(ImageNames.back())) RaiseRenameFailure(ArchiveName(), ImageNames.back());
    }

    // The archive's own handles on the file it replaces, let go of while it
    // is replaced, and taken again when the replace fails.
    bool LetGo = false;
    const auto LetGoOfArchiveFile = [&] {
        if (!kReplaceNeedsTargetClosed) return;
        LetGo = true;
        Guard.reset();
        ReplaceStream(nullptr);
    };
    const auto TakeBackArchiveFile = [&](Exception* Failure) {
        if (!LetGo) return;
        try {
            ReplaceStream(NewSpanStream(ArchiveName(), fmOpenRead | fmShareDenyWrite, false));
        } catch (const std::exception& E) {
            // Nothing is lost (the old file is in place), but this object can
            // no longer read it.
            SetStatus(asInvalid);
            if (Failure)
                Failure->SetMessage(Failure->Message() +
                                    "\nThe archive could not be opened again: " + E.what());
        }
    };

    std::vector<std::unique_ptr<TAbNewArchiveFile>> Files;
    size_t Placed = 0;
    std::unique_ptr<TFileStream> Last;
    try {
        int64_t Written = 0;
        for (int32_t K = 0; K < Spans; ++K) {
            const int64_t From = SpanSetWritten ? Plan.SpanStarts[static_cast<size_t>(K)] : 0;
            const int64_t To = K + 1 < Spans ? Plan.SpanStarts[static_cast<size_t>(K) + 1] : Image.Size();

            const bool IsLast = K + 1 == Spans;
            Files.push_back(std::make_unique<TAbNewArchiveFile>(
                IsLast ? Target : ImageNames[static_cast<size_t>(K)], Target));
            Files.back()->Fill(Image, From, To - From);
            Written += To - From;
            bool Abort = false;
            if (SpanSetWritten) DoArchiveSaveProgress(PercentOf(Written, Image.Size()), Abort);
            if (Abort) throw EAbUserAbort();
        }

        // The images go in first, under names that were free; the archive's own
        // name, the last span, is replaced (or, for a new archive, claimed) last,
        // in one step.
        for (; Placed < ImageNames.size(); ++Placed) Files[Placed]->MoveTo(ImageNames[Placed]);
        if (Creating) {
            Last = Files.back()->Claim(Target);
        } else {
            LetGoOfArchiveFile();
            Last = Files.back()->Replace(Target);
        }
    } catch (Exception& E) {
        TakeBackArchiveFile(&E);
        for (size_t K = 0; K < Placed; ++K)
            if (!DeleteFile(ImageNames[K])) NoteLeftover(E, ImageNames[K]);
        for (size_t K = Placed; K < Files.size(); ++K) Files[K]->Discard(E);
        throw;
    } catch (...) {
        TakeBackArchiveFile(nullptr);
        for (size_t K = 0; K < Placed; ++K) DeleteFile(ImageNames[K]);
        throw;
    }
    if (kReplaceNeedsTargetClosed) {
        // There the new file, made shared with no one so that it could take
        // the archive's name, would keep every other reader out: the archive
        // holds it as it held the old one, denying writers only.
        const std::string Name = Last->FileName();
        Last.reset();
        try {
            Last = std::make_unique<TFileStream>(Name, fmOpenRead | fmShareDenyWrite);
        } catch (Exception& E) {
            // The new archive is whole on the disk, but this object can no
            // longer read it, and its items go back to the old file's.
            SetStatus(asInvalid);
            E.SetMessage("The archive was saved but could not be opened again: " + E.Message());
            throw;
        }
    }
    if (SpanSetWritten) {
        FCurrentSpan = static_cast<uint16_t>(Spans - 1);
        ReplaceStream(std::make_unique<TAbSpanStream>(ArchiveName(), fmOpenRead | fmShareDenyWrite,
                                                      mediaLocal, GetSpanningThreshold(), std::move(Last)));
        InstallSpanCallbacks(static_cast<TAbSpanStream&>(*Stream()));
    } else {
        ReplaceStream(std::move(Last));
    }
}

void TAbZipArchive::WriteDiskSet(TStream& Image) {
    LabelDisk(1);
    ReplaceStream(nullptr);
    ReplaceStream(NewSpanStream(ArchiveName(), fmOpenWrite | fmShareDenyWrite, true));
    auto& Span = static_cast<TAbSpanStream&>(*Stream());
    Span.SetSize(0);
    Span.SetTotalSize(Image.Size());
    Span.CopyFrom(Image, 0);
    FCurrentSpan = 0;
}
